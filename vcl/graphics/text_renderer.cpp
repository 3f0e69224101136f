/*
 * Provides a renderer whose metrics come from the font height alone, and keeps the process-wide
 * default renderer. Measuring and drawing share the same character walk and the same cell width,
 * so a drawn line fills the extent reported for it. The default sits behind a mutex that both the
 * getter and the setter take.
 */
#include "vcl/graphics/text_renderer.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "vcl/graphics/mul_div.h"
#include "vcl/graphics/pixel_ops.h"

namespace {

bool IsLeadSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool IsTrailSurrogate(char16_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Calls `visit(index, isBlank)` once per character, a surrogate pair being one.
template <class Visit>
int ForEachCharacter(std::u16string_view text, Visit visit) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    // Steps over the second half of a pair; a lone surrogate still counts as one character.
    if (IsLeadSurrogate(ch) && i + 1 < text.size() && IsTrailSurrogate(text[i + 1])) ++i;
    visit(count, ch == u' ' || ch == u'\t' || ch == u'\u00A0');
    ++count;
  }
  return count;
}

struct DefaultRenderer {
  std::mutex mutex;
  std::shared_ptr<TTextRenderer> renderer = std::make_shared<TFixedTextRenderer>();
};

DefaultRenderer& Default() {
  // Allocated once and never deleted, so it stays usable while other static objects are being
  // destroyed.
  static DefaultRenderer* state = new DefaultRenderer;
  return *state;
}

}  // namespace

int TFixedTextRenderer::LineHeight(const TFont& font) {
  // Capped so that absurd heights cannot overflow the metrics.
  constexpr std::int64_t kMaxHeight = 1 << 16;
  // Widened to 64 bits before abs, because the lowest int has no positive counterpart in an int.
  const std::int64_t height = std::min(std::abs(std::int64_t{font.GetHeight()}), kMaxHeight);
  return height == 0 ? DefaultHeight : static_cast<int>(height);
}

int TFixedTextRenderer::CharWidth(const TFont& font) {
  // Height 22 gives 7 * 22 / 11 = 14 pixels; the lower bound of 1 keeps tiny fonts from collapsing
  // to no width.
  return std::max(1, MulDiv(CharWidthAtDefaultHeight, LineHeight(font), DefaultHeight));
}

TSize TFixedTextRenderer::TextExtent(const TFont& font, std::u16string_view text) {
  const int count = ForEachCharacter(text, [](int, bool) {});
  return {ClampToLong(std::int64_t{count} * CharWidth(font)), LineHeight(font)};
}

void TFixedTextRenderer::DrawText(const TPixelView& surface, const TFont& font, int x, int y,
                                  std::u16string_view text, const RECT& clip) {
  const int width = CharWidth(font);
  const int height = LineHeight(font);
  const TRGBQuad ink = ColorToQuad(font.GetColor());
  // A one-pixel gap keeps neighbouring boxes apart.
  const int boxWidth = width > 1 ? width - 1 : 1;
  ForEachCharacter(text, [&](int index, bool blank) {
    if (blank) return;
    // Blanks keep their index, so they leave a gap: with x = 10 and width 7, character 2 starts at
    // 24.
    const std::int64_t left = x + std::int64_t{index} * width;
    FillPixels(surface, WideRect(left, y, left + boxWidth, std::int64_t{y} + height), ink, clip);
  });
}

std::shared_ptr<TTextRenderer> GetDefaultTextRenderer() {
  auto& state = Default();
  std::lock_guard lock(state.mutex);
  // The caller gets its own share, so a renderer in use outlives its replacement.
  return state.renderer;
}

void SetDefaultTextRenderer(std::shared_ptr<TTextRenderer> renderer) {
  auto& state = Default();
  std::lock_guard lock(state.mutex);
  state.renderer = renderer ? std::move(renderer) : std::make_shared<TFixedTextRenderer>();
}
