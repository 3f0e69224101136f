/*
 * Exercises loading, saving, converting and change reporting for bitmaps, PNG and JPEG images, the
 * picture that holds one of them, and the UI pack's picture holder. Small images are built in
 * memory, encoded, read back through streams, and compared pixel by pixel or byte by byte. Damaged
 * inputs come from tables of functions applied to a good encoding, so the tests for each format
 * and the leak test share the same cases. Tests that need real files use a fixture with a
 * temporary folder of its own per process.
 */
#include <gtest/gtest.h>

#include <malloc.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "vcl/classes/handle_stream.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/jpeg_image.h"
#include "vcl/graphics/picture.h"
#include "vcl/graphics/png_codec.h"
#include "vcl/graphics/png_image.h"
#include "vcl/pack/vuv_bitmap.h"

// After the project's headers: jpeglib.h defines TRUE and FALSE as macros,
// which would break the platform constants of the same names.
#include <jpeglib.h>

#include "tests/support/jpeg_encode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the stream's memory directly, so the result is the whole content whatever the current
// position, and the position stays where it was.
Bytes Contents(TMemoryStream& stream) {
  const auto* first = static_cast<const std::uint8_t*>(stream.Memory());
  return Bytes(first, first + stream.GetSize());
}

// A stream holding `data`, positioned at its start.
std::unique_ptr<TMemoryStream> StreamOf(const Bytes& data) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(data);
  // Writing left the position at the end; without this step a load would find no bytes left and
  // take the stream as empty.
  stream->SetPosition(0);
  return stream;
}

// `a` is taken by value, so the caller's vector stays as it was and calls can be nested to join
// several parts.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A 3 x 2 bitmap whose every pixel differs.
std::unique_ptr<TBitmap> KnownBitmap() {
  auto bitmap = std::make_unique<TBitmap>(3, 2);
  // Indexed row first, as colors[y][x]. The two RGB() entries have three different channel values
  // each, so swapped or lost channels show up in a comparison.
  const TColor colors[2][3] = {{clRed, clLime, clBlue}, {RGB(1, 2, 3), clWhite, RGB(250, 128, 7)}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) bitmap->GetCanvas()->SetPixels(x, y, colors[y][x]);
  }
  return bitmap;
}

// Copies the pixels out because the buffer from ToPixels ends with this function. Rows follow each
// other without gaps, so in a 3 x 2 image pixel (x, y) is element y * 3 + x.
std::vector<TRGBQuad> PixelsOf(const TGraphic& graphic) {
  const TPixelBuffer pixels = graphic.ToPixels();
  return std::vector<TRGBQuad>(pixels.Bits(), pixels.Bits() + pixels.Width() * pixels.Height());
}

// An empty graphic gives an empty vector, which the tests of empty images rely on.
Bytes SavedBytes(const TGraphic& graphic) {
  TMemoryStream stream;
  graphic.SaveToStream(&stream);
  return Contents(stream);
}

// The temporary bitmap lives until the full expression ends, so the reference stays valid while
// the pixels are encoded.
Bytes EncodedKnownPng() { return SavedBytes(*KnownBitmap()); }

// --- hand-made PNG data -------------------------------------------------

void PutBigEndian32(Bytes& out, std::uint32_t v) {
  // PNG stores integers with the most significant byte first: 0x00000102 goes out as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Builds length, type, data and CRC in that order. The length counts the data alone while the CRC
// covers type and data, which is why those two are joined in `body` first. An empty chunk such as
// IEND comes to 12 bytes.
Bytes Chunk(const char* type, const Bytes& data) {
  Bytes out;
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  // Takes exactly four characters and leaves out the terminating zero of the literal.
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBigEndian32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

// A PNG whose header claims the given size; the image data is a token.
Bytes PngWithHeader(std::uint32_t width, std::uint32_t height) {
  // The header data must be 13 bytes long: two 4-byte sizes followed by five single-byte fields.
  Bytes ihdr;
  PutBigEndian32(ihdr, width);
  PutBigEndian32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  Bytes png(std::begin(PngSignature), std::end(PngSignature));
  // Chunk adds a correct CRC, so the header is not turned down for its checksum and the claimed
  // size is what gets tested.
  png = Concat(png, Chunk("IHDR", ihdr));
  png = Concat(png, Chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
  return Concat(png, Chunk("IEND", {}));
}

// Offset of the first chunk of `type` (its length field).
std::size_t FindChunk(const Bytes& png, const char* type) {
  // Starts behind the 8-byte signature. The condition keeps the length and type fields, 8 bytes
  // together, inside the data before they are read.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    // The 12 bytes are length, type and CRC. An IHDR at offset 8 holds 13 data bytes, so the next
    // chunk starts at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  // Marks the test as failed but does not stop it, so the caller goes on with offset 0.
  ADD_FAILURE() << "no " << type << " chunk";
  return 0;
}

// Writes `samples` in a libpng simplified format, for decoding cases our own
// encoder never produces (grey, palette).
Bytes WritePngWithLibpng(int width, int height, png_uint_32 format, const void* samples, const void* colormap,
                         int colormapEntries) {
  png_image image;
  // libpng's simplified interface needs the structure zeroed and the version set before its first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(colormapEntries);
  png_alloc_size_t size = 0;
  // The first pass only works out the size. The macro takes the structure itself rather than a
  // pointer, and a row stride of 0 means tightly packed rows.
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, samples, 0, colormap)) << image.message;
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, samples, 0, colormap)) << image.message;
  // The second pass reports in `size` how many bytes it really wrote, so the buffer is cut to
  // that.
  out.resize(size);
  return out;
}

// --- JPEG data made with libjpeg ------------------------------------------

using test_support::EncodeJpeg;

// 16 x 16 RGB in four solid quadrants: red, green / blue, white.
const TColor kQuadrants[2][2] = {{clRed, clLime}, {clBlue, clWhite}};

Bytes QuadrantJpeg() {
  Bytes rgb;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Integer division picks the quadrant: x = 9, y = 3 gives kQuadrants[0][1], lime. The
      // borders at 8 match JPEG's 8 x 8 blocks, which keeps each block of the source a single
      // colour.
      const TColor c = kQuadrants[y / 8][x / 8];
      rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
    }
  }
  return EncodeJpeg(16, 16, 3, JCS_RGB, rgb);
}

// JPEG is lossy, so each channel may differ by up to `tolerance`, the limit included. The text in
// `what` tells which sample failed.
void ExpectClose(TColor actual, TColor expected, int tolerance, const char* what) {
  EXPECT_NEAR(GetRValue(actual), GetRValue(expected), tolerance) << what;
  EXPECT_NEAR(GetGValue(actual), GetGValue(expected), tolerance) << what;
  EXPECT_NEAR(GetBValue(actual), GetBValue(expected), tolerance) << what;
}

TColor PixelOf(const TGraphic& graphic, int x, int y) {
  // Copies the quad, since the temporary pixel buffer is gone after this statement. Going through
  // ToPixels makes this work for each graphic class, at the cost of converting the whole image per
  // call.
  const TRGBQuad p = graphic.ToPixels().Row(y)[x];
  return RGB(p.rgbRed, p.rgbGreen, p.rgbBlue);
}

// --- bad input --------------------------------------------------------------

struct Damage {
  // Shown through SCOPED_TRACE, so a failure inside a loop names its case.
  const char* name;
  // Takes its bytes by value, so the good data can be used again for the next case and for
  // comparing afterwards.
  std::function<Bytes(Bytes)> apply;
};

std::vector<Damage> PngDamages() {
  // The inner lambda captures `keep` by value because it outlives this function inside the
  // std::function. A cut at 20 leaves the signature, the IHDR length and type, and only the width
  // of its 13 data bytes.
  auto truncate = [](std::size_t keep) { return [keep](Bytes b) { return Bytes(b.begin(), b.begin() + keep); }; };
  // Offsets count from a chunk's length field, so its data starts at +8, and the last 12 bytes of
  // the file are the whole IEND chunk. An 0xFF in the top length byte exceeds PNG's limit of 2^31
  // - 1. The size cases stress one side alone and then the area: 30000 x 30000 is 900 million
  // pixels, or 3.6 billion bytes at four each.
  return {
      {"signature only", truncate(8)},
      {"cut inside IHDR", truncate(20)},
      {"cut inside IDAT", [](Bytes b) { return Bytes(b.begin(), b.begin() + FindChunk(b, "IDAT") + 12); }},
      {"IEND missing", [](Bytes b) { return Bytes(b.begin(), b.end() - 12); }},
      {"last byte missing", [](Bytes b) { return Bytes(b.begin(), b.end() - 1); }},
      {"bad signature", [](Bytes b) { b[1] = 'Q'; return b; }},
      {"IDAT CRC wrong", [](Bytes b) { b[FindChunk(b, "IDAT") + 9] ^= 0x55; return b; }},
      {"IDAT not deflate (CRC right)",
       [](Bytes b) {
         const std::size_t at = FindChunk(b, "IDAT");
         const std::uint32_t length = (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
         // Same length as the real data and a fresh CRC from Chunk, so the checksum passes and the
         // failure has to come from decompression.
         Bytes garbage(length, 0xEE);
         Bytes fixed(b.begin(), b.begin() + at);
         fixed = Concat(fixed, Chunk("IDAT", garbage));
         // Continues behind the old chunk: 8 bytes of length and type, the data, and 4 bytes of
         // CRC.
         return Concat(fixed, Bytes(b.begin() + at + 12 + length, b.end()));
       }},
      {"IDAT cut short (CRC right)",
       [](Bytes b) {
         const std::size_t at = FindChunk(b, "IDAT");
         const std::uint32_t length = (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
         // Keeps the first half of the compressed data, rounded down. Chunk then writes a matching
         // length and CRC, so only the missing pixel data gives the damage away.
         Bytes half(b.begin() + at + 8, b.begin() + at + 8 + length / 2);
         Bytes fixed(b.begin(), b.begin() + at);
         fixed = Concat(fixed, Chunk("IDAT", half));
         return Concat(fixed, Bytes(b.begin() + at + 12 + length, b.end()));
       }},
      {"chunk length out of range", [](Bytes b) { b[FindChunk(b, "IDAT")] = 0xFF; return b; }},
      {"zero width", [](Bytes) { return PngWithHeader(0, 4); }},
      {"huge width", [](Bytes) { return PngWithHeader(100000, 1); }},
      {"huge area", [](Bytes) { return PngWithHeader(30000, 30000); }},
  };
}

std::vector<Damage> JpegDamages() {
  // The cut at 200 and the overwriting from 200 bytes before the end need an input at least that
  // long. JPEG's end marker is 2 bytes, so dropping these leaves the scan itself complete.
  return {
      {"cut in the headers", [](Bytes b) { return Bytes(b.begin(), b.begin() + 200); }},
      {"cut in the scan", [](Bytes b) { return Bytes(b.begin(), b.begin() + b.size() * 3 / 4); }},
      {"end marker missing", [](Bytes b) { return Bytes(b.begin(), b.end() - 2); }},
      {"signature only", [](Bytes b) { return Bytes(b.begin(), b.begin() + 3); }},
      {"garbage after the signature", [](Bytes b) {
         // The first three bytes stay, so the data still begins like a JPEG and can get past a
         // check of the signature.
         std::fill(b.begin() + 3, b.end(), 0x42);
         return b;
       }},
      {"scan data overwritten", [](Bytes b) {
         // Spares the 2-byte end marker, so the damage lies in the scan data and cannot be noticed
         // by a missing end.
         std::fill(b.end() - 200, b.end() - 2, 0xFF);
         return b;
       }},
  };
}

// Bytes the heap has handed out and not got back.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

// --- PNG ------------------------------------------------------------------------

TEST(Png, BitmapRoundTripIsExact) {
  auto original = KnownBitmap();
  const Bytes data = SavedBytes(*original);
  // Stops the test here if it fails, since decoding something that is not PNG would only add
  // misleading failures.
  ASSERT_TRUE(HasPngSignature(data));
  TBitmap loaded;
  auto stream = StreamOf(data);
  loaded.LoadFromStream(stream.get());
  EXPECT_EQ(loaded.GetWidth(), 3);
  EXPECT_EQ(loaded.GetHeight(), 2);
  EXPECT_EQ(PixelsOf(loaded), PixelsOf(*original));
  EXPECT_EQ(loaded.GetAlphaFormat(), afIgnored) << "an opaque bitmap is stored without alpha";
  // The load has to read through the closing IEND chunk, not just as far as the last pixel.
  EXPECT_EQ(stream->GetPosition(), stream->GetSize());
}

TEST(Png, TranslucentPixelsRoundTripExactly) {
  TPngImage image(4, 1);
  // The fields are in the order blue, green, red, alpha. The pixel with alpha 1 would lose its
  // colour if the values were premultiplied on the way, as 70 * 1 / 255 rounds to 0.
  const TRGBQuad pixels[4] = {{10, 20, 30, 255}, {40, 50, 60, 128}, {70, 80, 90, 1}, {0, 0, 0, 0}};
  for (int x = 0; x < 4; ++x) image.Scanline(0)[x] = pixels[x];
  const Bytes data = image.SaveToBuffer();
  TPngImage loaded;
  loaded.LoadFromBuffer(data);
  EXPECT_EQ(PixelsOf(loaded), std::vector<TRGBQuad>(std::begin(pixels), std::end(pixels)));

  // A bitmap with defined alpha keeps it through PNG too.
  TBitmap bitmap;
  // The bitmap gets its alpha format from the assigned PNG, not from a setter, and must then keep
  // it through saving and loading.
  bitmap.Assign(&loaded);
  EXPECT_EQ(bitmap.GetAlphaFormat(), afDefined);
  TBitmap again;
  auto stream = StreamOf(SavedBytes(bitmap));
  again.LoadFromStream(stream.get());
  EXPECT_EQ(again.GetAlphaFormat(), afDefined);
  EXPECT_EQ(PixelsOf(again), PixelsOf(loaded));
}

TEST(Png, IgnoredAlphaIsNotStored) {
  TBitmap bitmap(2, 1);  // new pixels are zero: black with alpha 0
  ASSERT_EQ(bitmap.GetAlphaFormat(), afIgnored);
  TPngImage png;
  // If the raw fourth byte were stored, both pixels would come back with alpha 0, fully
  // transparent.
  png.LoadFromBuffer(SavedBytes(bitmap));
  EXPECT_EQ(png.GetAlpha(0, 0), 255) << "afIgnored means opaque, whatever the fourth byte holds";
  EXPECT_EQ(png.GetPixels(1, 0), clBlack);
}

TEST(Png, PremultipliedAlphaIsStoredStraight) {
  TBitmap bitmap(1, 1);
  // Set before the pixel is written, so that the values count as straight alpha and the next
  // format change has something to multiply.
  bitmap.SetAlphaFormat(afDefined);
  *static_cast<TRGBQuad*>(bitmap.ScanLine(0)) = {200, 100, 50, 128};
  bitmap.SetAlphaFormat(afPremultiplied);
  // Changing the format rewrites the pixels in place: 200 * 128 / 255 = 100.4 becomes 100, 100
  // becomes 50, and 50 becomes 25.
  EXPECT_EQ(*static_cast<TRGBQuad*>(bitmap.ScanLine(0)), (TRGBQuad{100, 50, 25, 128}));
  TPngImage png;
  png.LoadFromBuffer(SavedBytes(bitmap));
  // Dividing back gives 100 * 255 / 128 = 199.2, so 199, while 50 gives 99.6 and rounds to 100.
  // The lost unit cannot be recovered.
  EXPECT_EQ(png.Scanline(0)[0], (TRGBQuad{199, 100, 50, 128}));  // 8-bit rounding of the multiply
  bitmap.SetAlphaFormat(afDefined);
  // Converting in place must round the same way as saving does.
  EXPECT_EQ(*static_cast<TRGBQuad*>(bitmap.ScanLine(0)), (TRGBQuad{199, 100, 50, 128}));
}

TEST(Png, GreyAndPaletteImagesDecodeToTheirColors) {
  const std::uint8_t grey[3] = {0, 128, 255};
  TPngImage image;
  image.LoadFromBuffer(WritePngWithLibpng(3, 1, PNG_FORMAT_GRAY, grey, nullptr, 0));
  EXPECT_EQ(image.GetPixels(0, 0), clBlack);
  EXPECT_EQ(image.GetPixels(1, 0), RGB(128, 128, 128));
  EXPECT_EQ(image.GetPixels(2, 0), clWhite);
  // The source has no alpha channel, so the pixels have to come out opaque.
  EXPECT_EQ(image.GetAlpha(1, 0), 255);

  const std::uint8_t palette[2 * 4] = {255, 0, 0, 255, 0, 0, 255, 64};  // RGBA entries
  const std::uint8_t indices[3] = {1, 0, 1};
  // Index 1 is the blue entry with alpha 64 and index 0 the opaque red one. Using the same image
  // object again also shows that a load replaces the earlier pixels.
  image.LoadFromBuffer(WritePngWithLibpng(3, 1, PNG_FORMAT_RGBA_COLORMAP, indices, palette, 2));
  EXPECT_EQ(image.GetPixels(0, 0), clBlue);
  EXPECT_EQ(image.GetAlpha(0, 0), 64);
  EXPECT_EQ(image.GetPixels(1, 0), clRed);
  EXPECT_EQ(image.GetAlpha(1, 0), 255);
}

TEST(Png, LoadingStopsAfterTheImageSoStreamsCanHoldMore) {
  TPngImage second(1, 1);
  second.SetPixels(0, 0, clYellow);
  const Bytes first = EncodedKnownPng();
  // Two PNGs back to back and then four plain bytes; each reader must leave the position exactly
  // where the next one starts.
  auto stream = StreamOf(Concat(Concat(first, SavedBytes(second)), {'t', 'a', 'i', 'l'}));
  TBitmap a;
  TPngImage b;
  a.LoadFromStream(stream.get());
  // A decoder that read ahead in blocks without moving back would fail here, and the second load
  // would start in the wrong place.
  EXPECT_EQ(stream->GetPosition(), static_cast<std::int64_t>(first.size()));
  b.LoadFromStream(stream.get());
  EXPECT_EQ(b.GetPixels(0, 0), clYellow);
  char tail[4];
  // An ASSERT, because a short read would leave part of `tail` uninitialised for the next check.
  ASSERT_EQ(stream->Read(tail, 4), 4);
  EXPECT_EQ(std::string(tail, 4), "tail");
  EXPECT_EQ(PngDataLength(first), first.size());
}

TEST(Png, EmptyImagesStoreAsNothingAndLoadBackEmpty) {
  TBitmap bitmap;
  TPngImage png;
  // The casts give both pointers the common base type that the braced list needs.
  for (TGraphic* graphic : {static_cast<TGraphic*>(&bitmap), static_cast<TGraphic*>(&png)}) {
    EXPECT_TRUE(graphic->GetEmpty());
    EXPECT_TRUE(SavedBytes(*graphic).empty());
  }
  TBitmap full(2, 2);
  TMemoryStream nothing;
  // A stream with no bytes left is not an error for a graphic: the 2 x 2 bitmap becomes empty.
  // Damaged data, in contrast, raises and leaves the graphic unchanged.
  full.LoadFromStream(&nothing);
  EXPECT_TRUE(full.GetEmpty());
  // Calling the encoder directly is stricter than saving a graphic: a buffer of 0 x 3 raises.
  EXPECT_THROW(EncodePng(TPixelBuffer(0, 3), true), EInvalidGraphicOperation);
}

TEST(Png, DamagedDataRaisesAndChangesNothing) {
  const Bytes good = EncodedKnownPng();
  const auto known = PixelsOf(*KnownBitmap());
  for (const Damage& damage : PngDamages()) {
    SCOPED_TRACE(damage.name);
    const Bytes bad = damage.apply(good);
    TBitmap bitmap;
    auto stream = StreamOf(good);
    bitmap.LoadFromStream(stream.get());
    // The damaged data follows a prefix, so that restoring the position shows.
    auto badStream = StreamOf(Concat({1, 2, 3}, bad));
    // The load starts at the first damaged byte, behind the three prefix bytes.
    badStream->SetPosition(3);
    int changes = 0;
    // Attached after the good load, so that load is not counted and the expected number stays 0.
    bitmap.OnChange = [&](TObject*) { ++changes; };
    try {
      bitmap.LoadFromStream(badStream.get());
      // Unlike FAIL, this does not return from the test, so the remaining checks and cases still
      // run.
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find("PNG"), std::string::npos) << e.what();
    }
    EXPECT_EQ(PixelsOf(bitmap), known);
    EXPECT_EQ(changes, 0);
    // The position returns to where the load began, which is 3 here, not to the start of the
    // stream.
    EXPECT_EQ(badStream->GetPosition(), 3);
    TPngImage png;
    EXPECT_THROW(png.LoadFromBuffer(bad), EInvalidGraphic);
  }
}

// --- bitmap ------------------------------------------------------------------------

TEST(Bitmap, ResizingKeepsPixelsAndRefusesBadSizes) {
  auto bitmap = KnownBitmap();
  // From 3 x 2 to 4 x 1 the overlapping part stays in place: (2, 0) is still blue, and the new
  // column at x = 3 starts as zero bytes, which read as black.
  bitmap->SetSize(4, 1);
  EXPECT_EQ(bitmap->GetCanvas()->GetPixels(2, 0), clBlue);
  EXPECT_EQ(bitmap->GetCanvas()->GetPixels(3, 0), clBlack);
  // A width of 0 makes the bitmap empty but leaves the height at 1.
  bitmap->SetWidth(0);
  EXPECT_TRUE(bitmap->GetEmpty());
  EXPECT_EQ(bitmap->GetHeight(), 1);

  auto sized = KnownBitmap();
  const auto before = PixelsOf(*sized);
  // Covers a negative value on each side, one pixel over the side limit, an area of 400 million
  // pixels, and a product near 2^62 that would overflow 32-bit arithmetic.
  const std::pair<int, int> bad[] = {{-1, 2}, {2, -1}, {MaxGraphicSide + 1, 1}, {20000, 20000}, {0x7FFFFFFF, 0x7FFFFFFF}};
  for (auto [w, h] : bad) {
    EXPECT_THROW(sized->SetSize(w, h), EInvalidGraphicOperation) << w << " x " << h;
    // A refused size must leave the old pixels alone, so the check has to come before anything is
    // released or resized.
    EXPECT_EQ(PixelsOf(*sized), before);
  }
  EXPECT_THROW(TBitmap(-1, 1), EInvalidGraphicOperation);
}

TEST(Bitmap, OnlyThirtyTwoBitPixelsAndRowsInsideTheImage) {
  TBitmap bitmap(2, 2);
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetPixelFormat(pfDevice);
  EXPECT_THROW(bitmap.SetPixelFormat(pf24bit), EInvalidGraphicOperation);
  // Covers both calls before it: pfDevice reads back as pf32bit, and the refused pf24bit changed
  // nothing.
  EXPECT_EQ(bitmap.GetPixelFormat(), pf32bit);
  EXPECT_NE(bitmap.ScanLine(1), nullptr);
  // Two pixels of four bytes make 8. The positive difference also fixes the direction: rows lie
  // top down in memory.
  EXPECT_EQ(static_cast<std::uint8_t*>(bitmap.ScanLine(1)) - static_cast<std::uint8_t*>(bitmap.ScanLine(0)), 8);
  EXPECT_THROW(bitmap.ScanLine(2), EInvalidGraphicOperation);
  EXPECT_THROW(bitmap.ScanLine(-1), EInvalidGraphicOperation);
}

TEST(Bitmap, AssignCopiesAndConvertsBetweenGraphicClasses) {
  auto original = KnownBitmap();
  TBitmap copy;
  copy.Assign(original.get());
  original->GetCanvas()->SetPixels(0, 0, clBlack);
  EXPECT_EQ(copy.GetCanvas()->GetPixels(0, 0), clRed) << "the copy has its own pixels";

  TPngImage png;
  png.Assign(&copy);
  EXPECT_EQ(png.GetPixels(2, 1), RGB(250, 128, 7));
  EXPECT_EQ(png.GetAlpha(2, 1), 255);
  // Assigning nullptr is the way to clear a graphic, while an object of an unrelated class such as
  // a font raises.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.GetEmpty());
  TFont font;
  EXPECT_THROW(copy.Assign(&font), EConvertError);
}

// --- JPEG ------------------------------------------------------------------------

TEST(Jpeg, DecodesCloseToTheEncodedPixelsAndSavesTheOriginalData) {
  const Bytes data = QuadrantJpeg();
  TJPEGImage jpeg;
  // The two extra bytes tell a load that stops at the end of the JPEG from one that uses up the
  // whole stream.
  auto stream = StreamOf(Concat(data, {0, 0}));
  jpeg.LoadFromStream(stream.get());
  EXPECT_EQ(stream->GetPosition(), static_cast<std::int64_t>(data.size())) << "the position ends after EOI";
  ASSERT_EQ(jpeg.GetWidth(), 16);
  ASSERT_EQ(jpeg.GetHeight(), 16);
  for (int qy = 0; qy < 2; ++qy) {
    for (int qx = 0; qx < 2; ++qx) {
      // Samples (4, 4), (12, 4), (4, 12) and (12, 12), well away from the quadrant borders, where
      // compression blurs colours into each other.
      ExpectClose(PixelOf(jpeg, qx * 8 + 4, qy * 8 + 4), kQuadrants[qy][qx], 8, "quadrant centre");
    }
  }
  EXPECT_EQ(jpeg.ToPixels().Row(0)[0].rgbReserved, 255);
  // The bytes are kept and written back as they came, so saving does not encode a second time and
  // lose more quality.
  EXPECT_EQ(SavedBytes(jpeg), data) << "saving writes the loaded JPEG unchanged";
  // Setting a width has no effect on a JPEG; the size stays that of the loaded data.
  jpeg.SetWidth(3);
  EXPECT_EQ(jpeg.GetWidth(), 16);

  TJPEGImage copy;
  copy.Assign(&jpeg);
  EXPECT_EQ(copy.Data(), data);
  TBitmap bitmap;
  EXPECT_THROW(copy.Assign(&bitmap), EConvertError) << "JPEG is only read";
}

TEST(Jpeg, GreyAndInvertedCmykDecodeToRgb) {
  Bytes grey;
  // Values below 32 fill the first four rows of eight, so y = 1 samples the dark half and y = 6
  // the light one.
  for (int i = 0; i < 64; ++i) grey.push_back(static_cast<std::uint8_t>(i < 32 ? 40 : 200));
  TJPEGImage image;
  image.LoadFromBuffer(EncodeJpeg(8, 8, 1, JCS_GRAYSCALE, grey));
  ExpectClose(PixelOf(image, 2, 1), RGB(40, 40, 40), 6, "dark half");
  ExpectClose(PixelOf(image, 2, 6), RGB(200, 200, 200), 6, "light half");

  // CMYK as Adobe software writes it (inverted: 255 = no ink): full cyan ink.
  Bytes cmyk;
  // With 0 as full ink and 255 as none, this is cyan alone: red is absorbed completely, green and
  // blue stay at 255. Reading the values the usual way round would give a nearly black pixel.
  for (int i = 0; i < 64; ++i) cmyk.insert(cmyk.end(), {0, 255, 255, 255});
  image.LoadFromBuffer(EncodeJpeg(8, 8, 4, JCS_CMYK, cmyk));
  ExpectClose(PixelOf(image, 3, 3), RGB(0, 255, 255), 6, "cyan");
}

TEST(Jpeg, DamagedDataRaisesAndChangesNothing) {
  const Bytes good = QuadrantJpeg();
  for (const Damage& damage : JpegDamages()) {
    SCOPED_TRACE(damage.name);
    TJPEGImage jpeg;
    jpeg.LoadFromBuffer(good);
    auto stream = StreamOf(damage.apply(good));
    try {
      jpeg.LoadFromStream(stream.get());
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find("JPEG"), std::string::npos) << e.what();
    }
    // The stored bytes and the decoded size are both checked, so a load may replace neither before
    // decoding has succeeded.
    EXPECT_EQ(jpeg.Data(), good);
    EXPECT_EQ(jpeg.GetWidth(), 16);
    EXPECT_EQ(stream->GetPosition(), 0);
  }
}

TEST(BadInput, FailedDecodesLeakNothing) {
  const Bytes png = EncodedKnownPng();
  const Bytes jpeg = QuadrantJpeg();
  std::vector<Bytes> bad;
  // The inputs are built once, before the first measurement, so their memory counts equally in
  // both readings.
  for (const Damage& d : PngDamages()) bad.push_back(d.apply(png));
  for (const Damage& d : JpegDamages()) bad.push_back(d.apply(jpeg));
  auto decodeAll = [&] {
    for (const Bytes& data : bad) {
      // A new picture for each input is destroyed at the end of the pass, so whatever remains on
      // the heap was left by the failed decode.
      TPicture picture;
      auto stream = StreamOf(data);
      EXPECT_THROW(picture.LoadFromStream(stream.get()), EInvalidGraphic);
    }
  };
  decodeAll();  // let the libraries and the test framework settle their one-off allocations
  const std::size_t before = HeapInUse();
  // The tables hold 13 PNG and 6 JPEG cases, so this makes 1900 failed decodes. The 64 KiB margin
  // allows about 34 bytes for each, which leaves room for noise but not for a lost decoder state.
  for (int round = 0; round < 100; ++round) decodeAll();
  const std::size_t after = HeapInUse();
  // One leaked libjpeg or libpng state per failure would be megabytes by now.
  EXPECT_LT(after, before + 64 * 1024) << "heap grew from " << before << " to " << after;
}

// --- picture ---------------------------------------------------------------------

TEST(Picture, RecognisesTheFormatFromTheData) {
  struct Case {
    const char* name;
    Bytes data;
    TClass graphicClass;
    int width;
  };
  const Case cases[] = {
      {"PNG", EncodedKnownPng(), &TPngImage::StaticClass(), 3},
      {"JPEG", QuadrantJpeg(), &TJPEGImage::StaticClass(), 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPicture picture;
    auto stream = StreamOf(c.data);
    picture.LoadFromStream(stream.get());
    ASSERT_NE(picture.GetGraphic(), nullptr);
    EXPECT_EQ(picture.GetGraphic()->ClassType(), c.graphicClass);
    EXPECT_EQ(picture.GetWidth(), c.width);
    TMemoryStream saved;
    picture.SaveToStream(&saved);
    // A JPEG must come back byte for byte. For PNG only the signature is checked, so the encoder
    // may choose other compression than the source had.
    if (c.graphicClass == &TJPEGImage::StaticClass()) {
      EXPECT_EQ(Contents(saved), c.data) << "saved in its own format";
    } else {
      EXPECT_TRUE(HasPngSignature(Contents(saved)));
    }
  }
}

TEST(Picture, UnknownOrMissingDataRaisesAndKeepsThePicture) {
  TPicture picture;
  auto png = StreamOf(EncodedKnownPng());
  picture.LoadFromStream(png.get());
  // No data at all, the start of a BMP, the start of an SVG, and a PNG signature cut after two
  // bytes. Empty data is an error here, since there is nothing to choose a class by, although a
  // bitmap accepts it as an empty image.
  const Bytes notPictures[] = {{}, {'B', 'M', 0, 0, 0, 0}, {'<', 's', 'v', 'g'}, {0x89, 'P'}};
  for (const Bytes& data : notPictures) {
    auto stream = StreamOf(data);
    EXPECT_THROW(picture.LoadFromStream(stream.get()), EInvalidGraphic);
    EXPECT_EQ(stream->GetPosition(), 0);
    ASSERT_NE(picture.GetGraphic(), nullptr);
    EXPECT_EQ(picture.GetWidth(), 3);
  }
  // A null stream is a wrong call, not bad picture data, hence the different exception class.
  EXPECT_THROW(picture.LoadFromStream(nullptr), EInvalidOperation);
}

TEST(Picture, ReportsChangesOfItsGraphic) {
  TPicture picture;
  std::vector<TObject*> senders;
  picture.OnChange = [&](TObject* sender) { senders.push_back(sender); };
  auto stream = StreamOf(EncodedKnownPng());
  picture.LoadFromStream(stream.get());
  TBitmap* bitmap = picture.GetBitmap();  // replaces the PNG, as the platform does
  EXPECT_EQ(bitmap->GetWidth(), 0);
  bitmap->SetSize(2, 2);
  bitmap->GetCanvas()->SetPixels(0, 0, clRed);
  picture.SetGraphic(nullptr);
  // One notification each for the load, the replacement by an empty bitmap, the resize, the pixel
  // drawn and the removal. An extra or merged notification breaks the count.
  EXPECT_EQ(senders.size(), 5u);
  // Changes made on the bitmap itself are also reported with the picture as sender, not the
  // bitmap.
  for (TObject* sender : senders) EXPECT_EQ(sender, &picture);
  EXPECT_EQ(picture.GetWidth(), 0);
  EXPECT_EQ(picture.GetGraphic(), nullptr);
}

TEST(Picture, AssignCopiesTheGraphicAndItsClass) {
  TPicture source;
  auto png = StreamOf(EncodedKnownPng());
  source.LoadFromStream(png.get());
  TPicture copy;
  copy.Assign(&source);
  // The pointers must differ: a shared graphic would let the pixel change below show up in both
  // pictures.
  ASSERT_NE(copy.GetGraphic(), source.GetGraphic());
  EXPECT_TRUE(copy.GetGraphic()->Is<TPngImage>());
  // The cast holds because the source was loaded from PNG data, which gives a TPngImage.
  static_cast<TPngImage*>(source.GetGraphic())->SetPixels(0, 0, clBlack);
  EXPECT_EQ(PixelOf(*copy.GetGraphic(), 0, 0), clRed);

  TBitmap bitmap;
  bitmap.Assign(&copy);  // picture into graphic
  EXPECT_EQ(bitmap.GetCanvas()->GetPixels(0, 0), clRed);
  copy.Assign(&bitmap);  // graphic into picture
  EXPECT_TRUE(copy.GetGraphic()->Is<TBitmap>());
  copy.Assign(nullptr);
  EXPECT_EQ(copy.GetGraphic(), nullptr);
  bitmap.Assign(&copy);
  EXPECT_TRUE(bitmap.GetEmpty()) << "an empty picture empties the graphic";
}

// --- files -------------------------------------------------------------------------

class GraphicsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    folder_ = std::filesystem::temp_directory_path() / ("vuv_graphics_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  // Runs after each test of the fixture and removes the folder with its files, so the next test
  // begins with an empty one.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Only builds the path, so it also serves for a file that is meant not to exist.
  String File(const char* name) const { return runtime::FromUtf8((folder_ / name).string()); }

  std::filesystem::path folder_;
};

TEST_F(GraphicsFiles, PicturesAndGraphicsGoThroughFiles) {
  auto bitmap = KnownBitmap();
  bitmap->SaveToFile(File("a.png"));
  TPicture picture;
  picture.LoadFromFile(File("a.png"));
  EXPECT_EQ(PixelsOf(*picture.GetGraphic()), PixelsOf(*bitmap));
  picture.SaveToFile(File("b.png"));
  TPngImage png;
  png.LoadFromFile(File("b.png"));
  EXPECT_EQ(png.GetPixels(1, 0), clLime);
  // A file that cannot be opened raises before the picture is touched, so the old one is still 3
  // pixels wide afterwards.
  EXPECT_THROW(picture.LoadFromFile(File("missing.png")), EFOpenError);
  EXPECT_EQ(picture.GetWidth(), 3);
}

// --- the UI pack's picture holder -----------------------------------------------

TEST(VuvBitmap, AnEmptyPictureStoresAsNothingAndNothingLoadsEmpty) {
  TVuvBitmap picture;
  EXPECT_TRUE(picture.GetEmpty());
  TMemoryStream stream;
  picture.SaveToStream(&stream);
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(stream.GetPosition(), 0);

  // The temporary bitmap is destroyed at the end of this statement, so the holder must have copied
  // it.
  picture.Assign(KnownBitmap().get());
  ASSERT_FALSE(picture.GetEmpty());
  // The stream is the one saved above and still has size 0, so the load has nothing to read.
  picture.LoadFromStream(&stream);
  EXPECT_TRUE(picture.GetEmpty()) << "a stream with nothing left gives an empty picture";

  // A picture holding an empty graphic stores as nothing too.
  picture.GetPicture()->SetGraphic(std::make_unique<TBitmap>().get());
  // By now the temporary graphic has been destroyed, so this saves the picture's own copy of it.
  picture.SaveToStream(&stream);
  EXPECT_EQ(stream.GetSize(), 0);
}

TEST(VuvBitmap, StoresInThePicturesOwnFormat) {
  // A bitmap copied in (as a menu item's picture is) stores as PNG.
  TVuvBitmap icon;
  icon.Assign(KnownBitmap().get());
  TMemoryStream stream;
  icon.SaveToStream(&stream);
  const Bytes png = Contents(stream);
  EXPECT_TRUE(HasPngSignature(png));
  TVuvBitmap loaded;
  // Saving left the position behind the PNG; a load from there would give an empty picture instead
  // of an error.
  stream.SetPosition(0);
  loaded.LoadFromStream(&stream);
  EXPECT_EQ(loaded.GetWidth(), 3);
  EXPECT_EQ(loaded.GetHeight(), 2);
  EXPECT_EQ(PixelsOf(*loaded.GetPicture()->GetGraphic()), PixelsOf(*KnownBitmap()));

  // A JPEG stays the same JPEG.
  const Bytes jpeg = QuadrantJpeg();
  auto jpegStream = StreamOf(jpeg);
  // The holder still contains the PNG picture, so this also covers changing from one format to
  // another.
  loaded.LoadFromStream(jpegStream.get());
  TMemoryStream saved;
  loaded.SaveToStream(&saved);
  EXPECT_EQ(Contents(saved), jpeg);
}

TEST(VuvBitmap, BitmapConvertsAPngWithoutLosingPixels) {
  TVuvBitmap picture;
  TPngImage png(2, 1);
  png.SetPixels(0, 0, clRed);
  png.SetPixels(1, 0, clBlue);
  png.SetAlpha(1, 0, 100);
  picture.Assign(&png);
  // The holder converts the PNG and keeps its pixels, whereas GetBitmap of TPicture, tested above,
  // replaces a PNG with an empty bitmap.
  TBitmap* bitmap = picture.GetBitmap();
  // The conversion is stored in the picture, so drawing on the returned bitmap changes the picture
  // itself.
  EXPECT_EQ(picture.GetPicture()->GetGraphic(), bitmap);
  EXPECT_EQ(bitmap->GetAlphaFormat(), afDefined);
  EXPECT_EQ(bitmap->GetCanvas()->GetPixels(0, 0), clRed);
  // Blue comes first in the quad, so blue with alpha 100 reads {255, 0, 0, 100}. The colour is not
  // multiplied by the alpha.
  EXPECT_EQ(static_cast<TRGBQuad*>(bitmap->ScanLine(0))[1], (TRGBQuad{255, 0, 0, 100}));
}

TEST(VuvBitmap, BadDataRaisesAndKeepsThePicture) {
  TVuvBitmap picture;
  picture.Assign(KnownBitmap().get());
  const Bytes png = EncodedKnownPng();
  // The first input matches no known format. The second is a PNG cut after 30 bytes: signature,
  // length, type and 13 header bytes make 29, so it ends inside the header's CRC.
  for (const Bytes& data : {Bytes{'x', 'y', 'z'}, Bytes(png.begin(), png.begin() + 30)}) {
    auto stream = StreamOf(data);
    EXPECT_THROW(picture.LoadFromStream(stream.get()), EInvalidGraphic);
    EXPECT_EQ(picture.GetWidth(), 3);
  }
}

TEST(VuvBitmap, AssignsChangesAndPublishesItsPicture) {
  TVuvBitmap picture;
  int changes = 0;
  picture.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &picture);
    ++changes;
  };
  TVuvBitmap other;
  other.Assign(KnownBitmap().get());
  picture.Assign(&other);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(picture.GetWidth(), 3);
  EXPECT_NE(picture.GetPicture()->GetGraphic(), other.GetPicture()->GetGraphic());
  // The graphic already is a bitmap, so GetBitmap has nothing to convert and the pixel alone adds
  // one change.
  picture.GetBitmap()->GetCanvas()->SetPixels(0, 0, clBlack);
  EXPECT_EQ(changes, 2) << "drawing on the picture is a change";

  EXPECT_EQ(GetObjectProp(picture, u"Picture"), picture.GetPicture());
  TPicture replacement;
  // Goes through the published property by name. The setter copies, so `replacement` still belongs
  // to this test, and copying an empty picture counts as one change.
  SetPropValue(picture, u"Picture", Variant(static_cast<TObject*>(&replacement)));
  EXPECT_TRUE(picture.GetEmpty()) << "setting the property copies the given picture";
  EXPECT_EQ(changes, 3);

  TBitmap bitmap;
  other.Assign(nullptr);
  EXPECT_TRUE(other.GetEmpty());
  picture.Assign(KnownBitmap().get());
  bitmap.Assign(&picture);  // the holder copies into a graphic
  EXPECT_EQ(bitmap.GetWidth(), 3);
  TFont font;
  EXPECT_THROW(picture.Assign(&font), EConvertError);
}

TEST_F(GraphicsFiles, VuvBitmapGoesThroughFiles) {
  TVuvBitmap picture;
  picture.Assign(KnownBitmap().get());
  picture.SaveToFile(File("icon.png"));
  TVuvBitmap loaded;
  loaded.LoadFromFile(File("icon.png"));
  EXPECT_EQ(loaded.GetWidth(), 3);
  TVuvBitmap empty;
  empty.SaveToFile(File("empty.png"));
  // Saving an empty picture still creates the file, with no bytes in it, and such a file loads
  // back as empty.
  EXPECT_EQ(std::filesystem::file_size(folder_ / "empty.png"), 0u);
  loaded.LoadFromFile(File("empty.png"));
  EXPECT_TRUE(loaded.GetEmpty());
}

}  // namespace
