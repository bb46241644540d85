// Objects of C libraries, owned by std::unique_ptr and freed by the
// library's own function.
#pragma once

#include <memory>

namespace quillora {

template <auto Free> struct TFreeWith {
    template <typename T> void operator()(T* object) const { Free(object); }
};

// TLibraryHandle<TIFF, TIFFClose> owns a TIFF* and closes it.
template <typename T, auto Free> using TLibraryHandle = std::unique_ptr<T, TFreeWith<Free>>;

} // namespace quillora
