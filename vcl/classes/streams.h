#pragma once
// All stream classes in one include.

#include "vcl/classes/handle_stream.h"
#include "vcl/classes/memory_stream.h"
#include "vcl/classes/stream.h"
#include "vcl/classes/stream_adapter.h"
#include "vcl/classes/string_stream.h"
