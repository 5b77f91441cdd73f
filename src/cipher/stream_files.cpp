// SPDX-License-Identifier: Apache-2.0
#include "cipher/stream_files.h"

#include <cerrno>
#include <utility>

namespace varnoka {
namespace {

class StreamInput final : public InputFile {
 public:
  explicit StreamInput(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  long Read(uint8_t* buffer, size_t capacity) override { return source_->Read(buffer, capacity); }
  std::optional<uint64_t> Size() const override { return source_->Size(); }
  // A stream has no error number of its own to give.
  FileError Error() const override { return FileError::System(EIO); }

 private:
  std::unique_ptr<ByteSource> source_;
};

class StreamOutput final : public OutputFile {
 public:
  explicit StreamOutput(std::unique_ptr<ByteSink> sink) : sink_(std::move(sink)) {}
  // The guarantee of the machine's file layer: an output that was not
  // committed leaves nothing behind.
  ~StreamOutput() override {
    if (!committed_) sink_->Abandon();
  }
  bool Write(const uint8_t* data, size_t size) override {
    if (failed_ || !sink_->Write(data, size)) failed_ = true;
    return !failed_;
  }
  bool Commit(bool /*replace*/) override {
    if (failed_ || committed_) return committed_;
    committed_ = sink_->Finish();
    failed_ = !committed_;
    return committed_;
  }
  FileError Error() const override { return failed_ ? FileError::System(EIO) : FileError{}; }

 private:
  std::unique_ptr<ByteSink> sink_;
  bool committed_ = false;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<InputFile> StreamFileSystem::OpenInput(const std::string& name, FileError& error) {
  std::unique_ptr<ByteSource> source = OpenSource(name);
  if (!source) {
    error = FileError::System(ENOENT);
    return nullptr;
  }
  return std::make_unique<StreamInput>(std::move(source));
}

std::unique_ptr<OutputFile> StreamFileSystem::CreateOutput(const OutputRequest& request,
                                                           FileError& error) {
  std::unique_ptr<ByteSink> sink = OpenSink(request.path);
  if (!sink) {
    error = FileError::System(EACCES);
    return nullptr;
  }
  return std::make_unique<StreamOutput>(std::move(sink));
}

NameStatus StreamFileSystem::Examine(const std::string& /*name*/) {
  return {};
}

}  // namespace varnoka
