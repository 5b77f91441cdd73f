// SPDX-License-Identifier: Apache-2.0
#include "cli/batch_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "cipher/driver_threads.h"
#include "cipher/file_drivers.h"
#include "cli/driver_outcome.h"
#include "cli/exit_codes.h"
#include "cli/operands.h"
#include "cli/terminal.h"
#include "cli/worker_pool.h"

namespace varnoka::cli {
namespace {

// Files written at once. More gain nothing, the blocks of each file being
// spread over the threads already.
constexpr int kMostFilesAtOnce = 8;

// The outputs the batch has begun to write, by their absolute name, and the
// item of the batch each belongs to.
class OutputClaims {
 public:
  explicit OutputClaims(const std::vector<BatchItem>& items) : items_(items) {}

  // Null when item `index` may write `path`; otherwise the input of the item
  // that took it.
  std::optional<std::string> Claim(const std::string& path, size_t index) {
    const std::string key = std::filesystem::absolute(path).lexically_normal().string();
    std::lock_guard lock(mutex_);
    auto [it, added] = claims_.emplace(key, index);
    if (added || it->second == index) return std::nullopt;
    return items_[it->second].input;
  }

 private:
  const std::vector<BatchItem>& items_;
  std::mutex mutex_;
  std::map<std::string, size_t> claims_;
};

// The machine's files, with each output name taken by one file of the batch
// only: with --force, a later file would otherwise replace an earlier one's
// output, and without it the later file's refusal would depend on timing.
class ClaimingFileSystem final : public FileSystem {
 public:
  ClaimingFileSystem(OutputClaims& claims, const Operands& operands, size_t index)
      : claims_(claims), operands_(operands), index_(index) {}

  using FileSystem::OpenInput;
  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileError& error) override {
    return RealFileSystem().OpenInput(path, error);
  }
  std::unique_ptr<OutputFile> CreateOutput(const OutputRequest& request,
                                           FileError& error) override {
    if (operands_.Refuse(request.path, error)) return nullptr;
    if (const auto owner = claims_.Claim(request.path, index_)) {
      ComplainAbout(request.path, "also the output of " + Printable(*owner) + " in this command");
      error = FileError::Refusal(FileError::Kind::kExists);
      return nullptr;
    }
    return RealFileSystem().CreateOutput(request, error);
  }
  NameStatus Examine(const std::string& path) override { return RealFileSystem().Examine(path); }

 private:
  OutputClaims& claims_;
  const Operands& operands_;
  size_t index_;
};

// Bytes done and to do over the whole batch, for its one progress line.
class BatchProgress {
 public:
  BatchProgress(const std::vector<BatchItem>& items, const char* verb, bool quiet)
      : done_(items.size()), verb_(verb), line_(quiet) {
    for (const BatchItem& item : items) {
      struct stat st;
      if (stat(item.input.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total_ += st.st_size;
    }
  }

  void Update(size_t item, uint64_t done) { done_[item] = done; }
  void FileFinished() { ++files_done_; }

  void Show() {
    line_.Update([&](double seconds) {
      uint64_t done = 0;
      for (const auto& d : done_) done += d;
      const double rate = static_cast<double>(done) / seconds;
      constexpr double kMiB = 1024.0 * 1024.0;
      char line[200];
      std::snprintf(line, sizeof line, "%s %zu of %zu files, %.0f of %.0f MiB, %.1f MiB/s", verb_,
                    files_done_.load(), done_.size(), static_cast<double>(done) / kMiB,
                    static_cast<double>(total_) / kMiB, rate / kMiB);
      std::string text = line;
      if (rate > 0 && done < total_) text += TimeLeft(static_cast<double>(total_ - done) / rate);
      return text;
    });
  }

  void Clear() { line_.Clear(); }

 private:
  std::vector<std::atomic<uint64_t>> done_;
  std::atomic<size_t> files_done_{0};
  uint64_t total_ = 0;
  const char* verb_;
  ProgressLine line_;
};

// The order the files run in, and those refused before anything runs.
struct BatchPlan {
  std::vector<std::vector<size_t>> units;  // run in order, each by one thread
  std::vector<bool> refused;
};

// Two files bound for one name: the later on the command line is refused,
// and which one is written never depends on timing. A container's name is
// known now, so the later file is refused before anything runs. A restored
// file's name depends on the extension inside the container: containers
// with the same BASE run one after the other, in the order given, and the
// claims refuse the later one should their names meet.
BatchPlan Plan(const std::vector<BatchItem>& items, BatchKind kind, const Operands& operands,
               OutputClaims& claims) {
  BatchPlan plan{.units = {}, .refused = std::vector<bool>(items.size(), false)};
  std::map<std::string, size_t> unit_of_base;
  for (size_t i = 0; i < items.size(); ++i) {
    const BatchItem& item = items[i];
    if (kind == BatchKind::kDecrypt) {
      const std::string base = std::filesystem::absolute(item.destination).lexically_normal();
      auto [it, added] = unit_of_base.emplace(base, plan.units.size());
      if (added) plan.units.emplace_back();
      plan.units[it->second].push_back(i);
      continue;
    }
    plan.units.push_back({i});
    if (const auto operand = operands.Holding(item.destination)) {
      ComplainAbout(item.input, OutputIsAnOperand(item.destination, *operand));
      plan.refused[i] = true;
    } else if (const auto owner = claims.Claim(item.destination, i)) {
      ComplainAbout(item.input, "not written: its output " + Printable(item.destination) +
                                    " is also that of " + Printable(*owner) + " in this command");
      plan.refused[i] = true;
    }
  }
  return plan;
}

// The summary line, and one line for each file that failed; returns the
// batch's exit status.
int Summarize(const std::vector<BatchItem>& items, const std::vector<int>& codes,
              const BatchSettings& settings) {
  std::vector<std::string> failed;
  for (size_t i = 0; i < items.size(); ++i) {
    if (codes[i] != kExitOk) failed.push_back(items[i].input);
  }
  const size_t succeeded = items.size() - failed.size();
  if (!failed.empty() || !settings.quiet) {
    std::string summary = std::to_string(succeeded) + " of " + std::to_string(items.size()) +
                          " files " +
                          (settings.kind == BatchKind::kEncrypt ? "encrypted" : "decrypted");
    if (!failed.empty()) summary += "; " + std::to_string(failed.size()) + " failed";
    Complain(summary);
    // One a line: a script can read names that hold spaces.
    for (const std::string& name : failed) Complain("failed: " + Printable(name));
  }
  return *std::max_element(codes.begin(), codes.end());
}

}  // namespace

int RunBatch(const DerivedKey& key, const std::vector<BatchItem>& items,
             const BatchSettings& settings) {
  const bool encrypt = settings.kind == BatchKind::kEncrypt;
  const char* verb = encrypt ? "encrypting" : "decrypting";
  const int budget = DriverThreads(settings.threads);
  const std::optional<FileIdentity> key_image = IdentityOfPath(settings.key_image);

  OutputClaims claims(items);
  std::vector<std::string> inputs;
  for (const BatchItem& item : items) inputs.push_back(item.input);
  // A container's name is known now, so encrypting refuses before anything
  // runs; a restored file's name is known once its container's header is
  // read, and the refusal comes then, before it is written.
  const Operands operands(inputs);
  const BatchPlan plan = Plan(items, settings.kind, operands, claims);
  std::vector<int> codes(items.size(), kExitOk);
  for (size_t i = 0; i < items.size(); ++i) {
    if (plan.refused[i]) codes[i] = kExitIoFailure;
  }
  BatchProgress progress(items, verb, settings.quiet);
  const int side_by_side =
      std::min({budget, static_cast<int>(plan.units.size()), kMostFilesAtOnce});
  const DriverOptions per_file{.threads = std::max(1, budget / side_by_side)};

  // One file, on the thread of the unit it is in.
  auto run = [&](size_t i) {
    const BatchItem& item = items[i];
    TerminalServices services(
        {.destination = item.destination,
         .force = settings.force,
         .quiet = settings.quiet,
         .verb = verb,
         .key_path = settings.key_image,
         .progress = [&progress, i](uint64_t done, uint64_t) { progress.Update(i, done); },
         .key_image = key_image});
    ClaimingFileSystem files(claims, operands, i);
    const DriverOutcome outcome =
        encrypt ? EncryptFile(key, services, item.input, item.extension, files, per_file)
                : DecryptFile(key, services, item.input, files, per_file);
    codes[i] = ExitCodeFor(outcome);
  };
  WorkerPool pool(plan.units.size());
  pool.Run(
      side_by_side,
      [&] {
        while (const std::optional<size_t> unit = pool.Next()) {
          for (size_t i : plan.units[*unit]) {
            if (!plan.refused[i]) run(i);
            progress.FileFinished();
          }
        }
      },
      [&] { progress.Show(); });
  progress.Clear();
  return Summarize(items, codes, settings);
}

}  // namespace varnoka::cli
