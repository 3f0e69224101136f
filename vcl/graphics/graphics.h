#pragma once
// The graphics classes in one include: colors, font, pen, brush, canvas,
// bitmap, PNG and JPEG images and the picture.

#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/brush.h"
#include "vcl/graphics/canvas.h"
#include "vcl/graphics/color.h"
#include "vcl/graphics/font.h"
#include "vcl/graphics/graphic.h"
#include "vcl/graphics/graphics_errors.h"
#include "vcl/graphics/jpeg_image.h"
#include "vcl/graphics/pen.h"
#include "vcl/graphics/picture.h"
#include "vcl/graphics/png_image.h"
#include "vcl/graphics/text_renderer.h"
