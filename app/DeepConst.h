#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

// An owning or sharing pointer whose constness reaches the object: through a const DeepConst only a
// const object is seen. The application's state holds its objects through it, so that what reads the
// state read-only (the views, the shell, the tests) cannot change anything through a pointer in it.
// The pointer itself is reached only through a non-const DeepConst (pointer()).
template <class Pointer>
class DeepConst {
public:
    using element_type = typename Pointer::element_type;

    DeepConst() = default;
    DeepConst(std::nullptr_t) {}
    template <class From, class = std::enable_if_t<std::is_constructible_v<Pointer, From&&>>>
    DeepConst(From&& from) : pointer_(std::forward<From>(from))
    {
    }
    template <class From, class = std::enable_if_t<std::is_assignable_v<Pointer&, From&&>>>
    DeepConst& operator=(From&& from)
    {
        pointer_ = std::forward<From>(from);
        return *this;
    }

    element_type* get() { return pointer_.get(); }
    const element_type* get() const { return pointer_.get(); }
    element_type* operator->() { return pointer_.get(); }
    const element_type* operator->() const { return pointer_.get(); }
    element_type& operator*() { return *pointer_; }
    const element_type& operator*() const { return *pointer_; }
    explicit operator bool() const { return static_cast<bool>(pointer_); }

    // The pointer itself (to share the object, or to hand it over).
    Pointer& pointer() { return pointer_; }

    friend bool operator==(const DeepConst& a, std::nullptr_t) { return !a.pointer_; }

private:
    Pointer pointer_;
};
