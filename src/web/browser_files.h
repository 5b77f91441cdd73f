// SPDX-License-Identifier: Apache-2.0
// The page's files as the engine's file layer: the sources are the File
// objects the user chose, read in batches from the worker; an output goes to
// the browser's save picker or becomes a download, and only once complete.
#pragma once

#include <memory>
#include <string>

#include "cipher/stream_files.h"

namespace varnoka::web {

class BrowserFiles final : public StreamFileSystem {
 public:
  // True when the user closed the save picker without choosing: the run then
  // ends as a cancelled one, not as an output that could not be made.
  bool SaveDeclined() const { return save_declined_; }

 protected:
  std::unique_ptr<ByteSource> OpenSource(const std::string& name) override;
  std::unique_ptr<ByteSink> OpenSink(const std::string& name) override;

 private:
  bool save_declined_ = false;
};

}  // namespace varnoka::web
