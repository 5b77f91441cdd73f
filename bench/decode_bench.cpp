// SPDX-License-Identifier: Apache-2.0
// Decoding speed of the JPEG and PNG decoders in megapixels a second, on a
// 12-megapixel picture encoded at start-up with libjpeg and libpng (or on the
// files named by VARNOKA_BENCH_JPEG and VARNOKA_BENCH_PNG, which is how
// bench/decode_compare.sh times the same files as djpeg and pngtopnm).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "image/decoders.h"

namespace varnoka {
namespace {

constexpr uint32_t kWidth = 4000;
constexpr uint32_t kHeight = 3000;

// A gradient under moderate noise: compresses like a photograph rather than
// like flat colour or pure noise.
std::vector<uint8_t> MakeRgb() {
  std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> noise(-12, 12);
  size_t i = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const int base[3] = {static_cast<int>(x * 255 / kWidth), static_cast<int>(y * 255 / kHeight),
                           static_cast<int>((x + y) * 255 / (kWidth + kHeight))};
      for (int c = 0; c < 3; ++c)
        rgb[i++] = static_cast<uint8_t>(std::clamp(base[c] + noise(gen), 0, 255));
    }
  }
  return rgb;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < kHeight) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t{cinfo.next_scanline} * kWidth * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

void AppendPng(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not encode the bench picture");
  }
  png_set_write_fn(png, &bytes, AppendPng, nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < kHeight; ++y) {
    png_write_row(png, rgb.data() + size_t{y} * kWidth * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<uint8_t>& Rgb() {
  static const std::vector<uint8_t> rgb = MakeRgb();
  return rgb;
}

const std::vector<uint8_t>& JpegBytes() {
  static const std::vector<uint8_t> bytes = [] {
    const char* path = std::getenv("VARNOKA_BENCH_JPEG");
    return path ? ReadFile(path) : EncodeJpeg(Rgb());
  }();
  return bytes;
}

const std::vector<uint8_t>& PngBytes() {
  static const std::vector<uint8_t> bytes = [] {
    const char* path = std::getenv("VARNOKA_BENCH_PNG");
    return path ? ReadFile(path) : EncodePng(Rgb());
  }();
  return bytes;
}

void RunDecode(benchmark::State& state, DecodeFunction decode, const std::vector<uint8_t>& bytes) {
  uint64_t pixels = 0;
  for (auto _ : state) {
    Picture p;
    const DecodeResult r = decode(DecodeInput{bytes.data(), bytes.size(), nullptr}, p);
    if (!r.ok()) {
      state.SkipWithError(r.detail.c_str());
      return;
    }
    pixels = uint64_t{p.GetWidth()} * p.GetHeight();
    benchmark::DoNotOptimize(p.Row(0));
  }
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_DecodeJpeg(benchmark::State& state) {
  RunDecode(state, &DecodeJpeg, JpegBytes());
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_DecodePng(benchmark::State& state) {
  RunDecode(state, &DecodePng, PngBytes());
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnoka
