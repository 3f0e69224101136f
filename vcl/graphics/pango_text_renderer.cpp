#include "vcl/graphics/pango_text_renderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "vcl/graphics/pixel_ops.h"

namespace {

// Larger type only risks overflowing Pango's fixed-point units (1/1024 pixel
// in an int) on long lines; no screen needs more.
constexpr std::int64_t kMaxPixelSize = 4096;
// Cairo's image surfaces stop at 32767 pixels a side; wide lines are
// rasterized in strips, which also bounds the scratch memory.
constexpr int kStripWidth = 1024;

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct FontMetricsUnref {
  void operator()(PangoFontMetrics* metrics) const { pango_font_metrics_unref(metrics); }
};
struct AttrListUnref {
  void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// Pango's default font map is per thread, so each thread keeps its own
// context on it; one context serves measuring and drawing alike, so both see
// the same metrics.
PangoContext* ThreadContext() {
  struct Holder {
    std::unique_ptr<PangoContext, GObjectUnref> context;
  };
  thread_local const Holder holder = [] {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // Fixed options rather than the desktop's: the same text measures the same
    // on every machine with the same fonts.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    return Holder{std::unique_ptr<PangoContext, GObjectUnref>(context)};
  }();
  return holder.context.get();
}

// A family list Pango understands; the pitch adds the generic family that a
// missing face should fall back to.
std::string FamilyList(const TFont& font) {
  std::string families = runtime::ToUtf8(font.GetName());
  const char* generic = font.GetPitch() == fpFixed ? "monospace" : "sans-serif";
  return families.empty() ? generic : families + "," + generic;
}

FontDescriptionPtr Describe(const TFont& font, std::int64_t pixelSize) {
  FontDescriptionPtr description(pango_font_description_new());
  const std::string families = FamilyList(font);
  pango_font_description_set_family(description.get(), families.c_str());
  pango_font_description_set_absolute_size(description.get(), static_cast<double>(pixelSize * PANGO_SCALE));
  const TFontStyles style = font.GetStyle();
  pango_font_description_set_weight(description.get(),
                                    style.Contains(fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description.get(),
                                   style.Contains(fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

std::int64_t ClampPixelSize(std::int64_t size) { return std::clamp<std::int64_t>(size, 1, kMaxPixelSize); }

// The em size in pixels for the font's Height. A positive Height is the whole
// cell, so the em is scaled down by the face's own ascent plus descent.
std::int64_t EmPixels(const TFont& font, PangoContext* context) {
  const std::int64_t height = font.GetHeight();
  if (height == 0) return TFixedTextRenderer::DefaultHeight;
  if (height < 0) return ClampPixelSize(-height);
  const std::int64_t cell = ClampPixelSize(height);
  const FontDescriptionPtr probe = Describe(font, cell);
  const std::unique_ptr<PangoFontMetrics, FontMetricsUnref> metrics(
      pango_context_get_metrics(context, probe.get(), nullptr));
  const std::int64_t probeCell =
      std::int64_t{pango_font_metrics_get_ascent(metrics.get())} + pango_font_metrics_get_descent(metrics.get());
  if (probeCell <= 0) return cell;
  return ClampPixelSize(std::llround(static_cast<double>(cell) * cell * PANGO_SCALE / probeCell));
}

// UTF-8 that Pango takes whole: unpaired surrogates are already U+FFFD after
// the conversion, and NUL (which Pango would treat as the end) becomes one too.
std::string LayoutText(std::u16string_view text) {
  std::string utf8 = runtime::ToUtf8(text);
  std::string::size_type at = 0;
  while ((at = utf8.find('\0', at)) != std::string::npos) {
    utf8.replace(at, 1, "\xEF\xBF\xBD");
    at += 3;
  }
  return utf8;
}

// A layout in the font, with underline and strike-out as attributes.
LayoutPtr MakeLayout(PangoContext* context, const PangoFontDescription* description, TFontStyles style,
                     std::u16string_view text) {
  LayoutPtr layout(pango_layout_new(context));
  pango_layout_set_font_description(layout.get(), description);
  // A canvas line is one line: line breaks show as glyphs, as TextOut does.
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  if (style.Contains(fsUnderline) || style.Contains(fsStrikeOut)) {
    const std::unique_ptr<PangoAttrList, AttrListUnref> attributes(pango_attr_list_new());
    if (style.Contains(fsUnderline)) {
      pango_attr_list_insert(attributes.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    if (style.Contains(fsStrikeOut)) pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout.get(), attributes.get());
  }
  const std::string utf8 = LayoutText(text);
  pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

TSize PixelSize(PangoLayout* layout) {
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  return {std::max(width, 0), std::max(height, 0)};
}

// One line set in a font. Its height and baseline are the font's own, not
// those of whatever fallback faces the text pulled in (symbols, other
// scripts), so every line of a font is equally high and lines drawn side by
// side share a baseline, as on the platform.
struct TLaidOutLine {
  LayoutPtr layout;
  TSize extent;
  int drop = 0;  // pixels the layout is drawn below the line's top so the baselines meet
};

TLaidOutLine LayOut(const TFont& font, std::u16string_view text) {
  PangoContext* context = ThreadContext();
  const FontDescriptionPtr description = Describe(font, EmPixels(font, context));
  LayoutPtr fontLine = MakeLayout(context, description.get(), font.GetStyle(), u"");
  const int lineHeight = PixelSize(fontLine.get()).cy;
  if (text.empty()) return {std::move(fontLine), {0, lineHeight}, 0};
  LayoutPtr layout = MakeLayout(context, description.get(), font.GetStyle(), text);
  const int drop = PANGO_PIXELS(pango_layout_get_baseline(fontLine.get()) - pango_layout_get_baseline(layout.get()));
  const int width = PixelSize(layout.get()).cx;
  return {std::move(layout), {width, lineHeight}, drop};
}

// The layout's glyph coverage over `area` (surface coordinates, the layout's
// top-left at (left, top)) as pixels of `ink` whose alpha is the coverage;
// empty when cairo cannot make the scratch surface.
TPixelBuffer Coverage(PangoLayout* layout, std::int64_t left, std::int64_t top, const RECT& area, TRGBQuad ink) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> mask(
      cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return {};
  {
    const std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(mask.get()));
    cairo_translate(cr.get(), static_cast<double>(left - area.left), static_cast<double>(top - area.top));
    pango_cairo_show_layout(cr.get(), layout);
  }
  cairo_surface_flush(mask.get());
  const unsigned char* data = cairo_image_surface_get_data(mask.get());
  const int stride = cairo_image_surface_get_stride(mask.get());
  TPixelBuffer pixels(width, height);
  for (int row = 0; row < height; ++row) {
    const unsigned char* coverage = data + static_cast<std::ptrdiff_t>(row) * stride;
    TRGBQuad* to = pixels.Row(row);
    for (int column = 0; column < width; ++column) {
      to[column] = {ink.rgbBlue, ink.rgbGreen, ink.rgbRed, coverage[column]};
    }
  }
  return pixels;
}

}  // namespace

TSize TPangoTextRenderer::TextExtent(const TFont& font, std::u16string_view text) { return LayOut(font, text).extent; }

void TPangoTextRenderer::DrawText(const TPixelView& surface, const TFont& font, int x, int y, std::u16string_view text,
                                  const RECT& clip) {
  if (surface.Empty() || text.empty()) return;
  const RECT visible = IntersectRects(clip, RECT{0, 0, surface.Width, surface.Height});
  if (IsRectEmpty(visible)) return;
  const TLaidOutLine line = LayOut(font, text);
  // Callers lay text out by its extent (and the canvas fills the background
  // across it), so ink that overhangs the box, as italics may, is cut off.
  const RECT area =
      IntersectRects(visible, WideRect(x, y, std::int64_t{x} + line.extent.cx, std::int64_t{y} + line.extent.cy));
  if (IsRectEmpty(area)) return;
  const TRGBQuad ink = ColorToQuad(font.GetColor());
  for (LONG left = area.left; left < area.right; left += kStripWidth) {
    const RECT strip{left, area.top, std::min<LONG>(left + kStripWidth, area.right), area.bottom};
    const TPixelBuffer coverage = Coverage(line.layout.get(), x, std::int64_t{y} + line.drop, strip, ink);
    DrawPixels(surface, strip, coverage, TPixelBlend::AlphaBlend, strip);
  }
}
