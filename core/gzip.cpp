#include "core/gzip.hpp"

#include <zlib.h>

#include "core/control.hpp"

namespace orvik {
namespace {

constexpr size_t kPiece = 256 << 10;

Error badStream() { return Fail("不是完整有效的 gzip 数据"); }

}  // namespace

struct GzipStream::Impl {
  z_stream z{};
  bool ready = false;
  bool begun = false;        // some input was seen
  bool memberEnded = false;  // the last member ended and no byte of another has come yet
  std::unique_ptr<char[]> piece = std::make_unique<char[]>(kPiece);

  Impl() { ready = inflateInit2(&z, 15 + 16) == Z_OK; }  // 16: gzip wrapping only
  ~Impl() {
    if (ready) inflateEnd(&z);
  }
};

GzipStream::GzipStream(size_t cap) : impl_(std::make_unique<Impl>()), cap_(cap) {}
GzipStream::~GzipStream() = default;

Result<void> GzipStream::Push(std::string_view in, const Sink& out, StopToken stop) {
  Impl& d = *impl_;
  if (!d.ready) return std::unexpected(Fail("内存不足"));
  if (overCap_) return std::unexpected(badStream());
  d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  d.z.avail_in = static_cast<uInt>(in.size());
  if (!in.empty()) d.begun = true;
  // Output may still be pending after a call that filled the piece, even with no input left.
  for (bool full = false; d.z.avail_in > 0 || full;) {
    if (stop.StopRequested()) return std::unexpected(CancelledError());
    if (d.memberEnded) {
      // More bytes after a member: another member must begin here (junk is an error).
      inflateReset(&d.z);
      d.memberEnded = false;
    }
    d.z.next_out = reinterpret_cast<Bytef*>(d.piece.get());
    d.z.avail_out = kPiece;
    int rc = inflate(&d.z, Z_NO_FLUSH);
    const size_t n = kPiece - d.z.avail_out;
    // A member can end exactly as the piece fills: then nothing is pending.
    full = d.z.avail_out == 0 && rc != Z_STREAM_END;
    if (rc == Z_STREAM_END) d.memberEnded = true;
    else if (rc != Z_OK && !(rc == Z_BUF_ERROR && n == 0)) return std::unexpected(badStream());
    if (n == 0) continue;
    if (n > cap_ - produced_) {
      overCap_ = true;
      return std::unexpected(Fail("解压后超过上限"));
    }
    produced_ += n;
    if (auto ok = out({d.piece.get(), n}); !ok) return ok;
  }
  return {};
}

Result<void> GzipStream::Finish() const {
  if (!impl_->begun) return std::unexpected(Fail("数据是空的"));
  if (!impl_->memberEnded) return std::unexpected(badStream());
  return {};
}

}  // namespace orvik
