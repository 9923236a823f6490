// Writing a planned tail: the copied ranges streamed from the page file and the generated
// bytes, gathered in one buffer of bounded size so that a small page costs one write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "component/file_layer.h"
#include "component/page_source.h"
#include "component/tiff_plan.h"

// The blocks of image data that pass through memory: turned samples, and in the win32
// build whatever lies past the page's first block.
#if defined(COMPONENT_WRITE_BLOCK)
constexpr size_t kWriteBlock = COMPONENT_WRITE_BLOCK;
#elif defined(_WIN32)
constexpr size_t kWriteBlock = 2u << 20;
#else
constexpr size_t kWriteBlock = 1u << 20;
#endif

// Writes `prefix` at `at` in `out`, then the tail of `plan` right after it (so `at` plus
// `prefixLength` is the plan's base). False on any failed read or write.
bool WriteTail(PageSource& source, const TailPlan& plan, LayerFile& out, uint64_t at, const uint8_t* prefix,
               size_t prefixLength);
