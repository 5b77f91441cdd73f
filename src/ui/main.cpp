// SPDX-License-Identifier: Apache-2.0
// The desktop program: one dialog, run modally; the program ends with it and
// keeps nothing.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "key/key_state.h"
#include "platform/process_signals.h"
#include "ui/app_icon.h"
#include "ui/font_matching.h"
#include "ui/main_dlg.h"
#include "ui/program_options.h"
#include "ui/qt_shell_toolkit.h"
#include "ui/screen_fit.h"
#include "ui/shell_texts.h"
#include "varnoka_version.h"

int main(int argc, char** argv) {
  using namespace varnoka::ui;
  // A run ended by a signal (a logout, a kill) must not leave a partial
  // output behind, as with the command line. Before the toolkit starts its
  // threads, and before anything that might install a handler of its own.
  varnoka::process_signals::Install();
  // Answered before the toolkit starts, so they work without a display.
  switch (RequestOf(argc, argv)) {
    case ProgramRequest::kHelp:
      std::fwrite(kProgramUsage.data(), 1, kProgramUsage.size(), stdout);
      return 0;
    case ProgramRequest::kVersion:
      std::puts("varnoka " VARNOKA_VERSION_FULL);
      return 0;
    case ProgramRequest::kOpenDialog:
      break;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(ToQString(texts::kApplicationTitle));
  QApplication::setApplicationVersion(QStringLiteral(VARNOKA_VERSION_FULL));
  QApplication::setDesktopFileName(QStringLiteral("varnoka"));
  QApplication::setWindowIcon(VarnokaIcon());
  InstallFontSubstitutions();
  KeepWindowsOnScreen(&app);
  // Until a picture is loaded, a key that no run accepts.
  std::shared_ptr<const varnoka::DerivedKey> key = std::make_shared<const varnoka::DerivedKey>();
  QtShellToolkit toolkit;
  CMainDlg dialog(key, toolkit);
  // varnoka [FILE...]: the files are taken once the dialog shows, so that
  // whatever they make it say has a window to stand on.
  const QStringList files = FilesOf(QCoreApplication::arguments().mid(1));
  if (!files.isEmpty())
    QTimer::singleShot(0, &dialog, [&dialog, files] { dialog.OpenFiles(files); });
  dialog.exec();
  return 0;
}
