#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

// A pointer (plain, owning or sharing) whose constness reaches the object: through a const DeepConst
// only a const object is seen. Records that are read read-only elsewhere (the application's state, a
// chain's stages) hold their objects through it, so that a const view of the record cannot change
// anything through a pointer in it. The pointer itself is reached only through a non-const DeepConst.
namespace tarnel {

template <class Pointer>
class DeepConst {
public:
    using element_type = typename std::pointer_traits<Pointer>::element_type;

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

    element_type* get() { return raw(); }
    const element_type* get() const { return raw(); }
    element_type* operator->() { return get(); }
    const element_type* operator->() const { return get(); }
    element_type& operator*() { return *pointer_; }
    const element_type& operator*() const { return *pointer_; }
    explicit operator bool() const { return static_cast<bool>(pointer_); }

    void reset() { pointer_ = Pointer{}; }
    // A shared object, shared read-only: keeps it alive without giving write access.
    std::shared_ptr<const element_type> share() const
        requires requires(const Pointer& p) { std::shared_ptr<const element_type>(p); }
    {
        return pointer_;
    }
    // The pointer itself (to share the object, or to hand it over).
    Pointer& pointer() { return pointer_; }

    friend bool operator==(const DeepConst& a, std::nullptr_t) { return !a.pointer_; }
    friend bool operator==(const DeepConst& a, const element_type* b) { return a.get() == b; }
    friend bool operator==(const DeepConst& a, const DeepConst& b) { return a.get() == b.get(); }

private:
    element_type* raw() const
    {
        if constexpr (std::is_pointer_v<Pointer>)
            return pointer_;
        else
            return pointer_.get();
    }

    Pointer pointer_{};
};

} // namespace tarnel
