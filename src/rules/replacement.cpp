/*
 * Numbers become text in a local array, then pass through the bounded append, so one that does not
 * fit is left out whole.
 */
#include "rules/replacement.h"

#include <charconv>
#include <cstring>

namespace {

// The decimal text of `value` in `digits` (12 bytes); returns its length.
std::size_t decimal(int32_t value, char* digits) {
    // At most 11 characters, as for -2147483648, so the 12 bytes suffice.
    return static_cast<std::size_t>(std::to_chars(digits, digits + 12, value).ptr - digits);
}

} // namespace

Replacement& Replacement::appendDecimal(int32_t value) {
    char digits[12];
    return append(std::string_view(digits, decimal(value, digits)));
}

void Replacement::endLine() {
    add(std::string_view(room_ + used_, building_));
    // The view just added points at these bytes, so the next line must begin after them.
    if (!failed_)
        used_ += building_;
    building_ = 0;
}

LineBuffer& LineBuffer::append(std::string_view text) {
    // length_ never exceeds the room, so the subtraction cannot wrap.
    if (text.size() > sizeof text_ - length_) {
        overflowed_ = true;
        return *this;
    }
    std::memcpy(text_ + length_, text.data(), text.size());
    length_ += text.size();
    return *this;
}

LineBuffer& LineBuffer::appendDecimal(int32_t value) {
    char digits[12];
    return append(std::string_view(digits, decimal(value, digits)));
}
