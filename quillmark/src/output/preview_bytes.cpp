/*
 * Gives the status's preview as bytes, rendering it from the frame and layout when the status
 * holds both, else returning the stored copy.
 */
#include "quillmark/chase.hpp"
#include "quillmark/output_status.hpp"

namespace quillmark {

std::vector<std::uint8_t> preview_bytes(const OutputStatus& status) {
    if (!status.preview_source || !status.preview_source->frame || !status.preview_source->layout) {
        return status.preview;
    }
    return build_preview(*status.preview_source->frame, *status.preview_source->layout);
}

}  // namespace quillmark
