#pragma once

// Typed reads of the list files' JSON, shared by the list reader
// (listfiles.cpp) and the field readers (listfields.cpp).

#include <simdjson.h>

namespace zelvo {

// The value of an element whose type was checked before. A copy, never a
// reference into a temporary result.
template <class T>
T as(const simdjson::dom::element &value)
{
    T out{};
    const simdjson::error_code error = value.get(out);
    Q_UNUSED(error);
    return out;
}

} // namespace zelvo
