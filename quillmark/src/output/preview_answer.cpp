/*
 * Holds one tick's preview answer for readers: fixed bytes, a count of zero bytes, or a frame with
 * its layout to render from. bytes() makes the answer under the mutex on its first call, as three
 * bytes per pixel or the given number of zeros. It caches that answer and hands the same shared
 * string to every later caller.
 */
#include "quillmark/chase.hpp"
#include "quillmark/output_status.hpp"

namespace quillmark {

std::shared_ptr<const PreviewAnswer> PreviewAnswer::of_frame(PreviewSource source) {
    std::shared_ptr<PreviewAnswer> answer(new PreviewAnswer());
    answer->source_ = std::move(source);
    return answer;
}

std::shared_ptr<const PreviewAnswer> PreviewAnswer::of_zeros(std::size_t size) {
    std::shared_ptr<PreviewAnswer> answer(new PreviewAnswer());
    answer->zeros_ = size;
    return answer;
}

std::shared_ptr<const PreviewAnswer> PreviewAnswer::of_bytes(std::span<const std::uint8_t> bytes) {
    std::shared_ptr<PreviewAnswer> answer(new PreviewAnswer());
    answer->bytes_ = std::make_shared<const std::string>(bytes.begin(), bytes.end());
    return answer;
}

std::shared_ptr<const std::string> PreviewAnswer::bytes() const {
    std::lock_guard lock(mutex_);
    if (bytes_) {
        return bytes_;
    }
    if (source_ && source_->frame && source_->layout) {
        // Example: a layout of 10 pixels gives a 30-byte answer.
        auto built = std::make_shared<std::string>(3 * source_->layout->pixels, '\0');
        build_preview_into(*source_->frame, *source_->layout,
                           {reinterpret_cast<std::uint8_t*>(built->data()), built->size()});
        bytes_ = std::move(built);
    } else {
        bytes_ = std::make_shared<const std::string>(zeros_, '\0');
    }
    // The frame goes back to the output thread's reuse as soon as no one else holds it.
    source_.reset();
    return bytes_;
}

}  // namespace quillmark
