#pragma once
// mirn::object<T>: the reference-counted handle that owns every shared object.
//
// Handles made independently from raw pointers into one object share one count
// through a process-wide registry keyed by the object's start address, so a
// handle made from `this` (or from a base-class part at any offset) joins the
// count of the handles that own the whole object. The object is destroyed
// outside the registry lock, through the most derived type registered for its
// address, when the last handle goes.

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace mirn {

namespace detail {

// Destroys one registered object with the type it was registered under.
class i_deleter {
public:
    virtual void destroy() = 0;
    virtual ~i_deleter() = default;
};

template <class T>
class t_deleter final : public i_deleter {
public:
    explicit t_deleter(T* p) : p_(p) {}
    void destroy() override {
        delete p_;
        p_ = nullptr;
    }

private:
    T* p_;
};

using deleter_factory = i_deleter* (*)(void* p);

template <class T>
i_deleter* make_deleter(void* p) {
    return new t_deleter<T>(static_cast<T*>(p));
}

// The shared count of one registered object. Copies and releases that do not
// end the object change it without the registry lock; registering a pointer
// and removing the last reference take the lock.
using ref_count = std::atomic<int>;

// Registers `p` (an object of `size` bytes); returns its shared count, already
// incremented for the caller.
ref_count* register_object(void* p, std::size_t size, deleter_factory factory);
[[noreturn]] void throw_bad_count(int code, const char* function);
// Called when a release brought the count to 0: removes the registry entry and
// destroys the object containing `p`, unless a registration revived it.
void release_last_reference(void* p, ref_count* count);
std::size_t registered_object_count();

inline void add_reference(ref_count* count) {
    if (!count) throw_bad_count(26001, "object::AddRef");
    count->fetch_add(1, std::memory_order_relaxed);
}

// Drops one reference; destroys the object containing `p` when it was the last.
inline void release_reference(void* p, ref_count* count) {
    if (!p || !count) throw_bad_count(26002, "object::Release");
    if (count->fetch_sub(1, std::memory_order_acq_rel) == 1) release_last_reference(p, count);
}

[[noreturn]] void throw_empty_handle(const std::string& type_name);
std::string demangled_type_name(const char* mangled);

}  // namespace detail

template <class T>
class object {
    static_assert(std::has_virtual_destructor_v<T>,
                  "objects held by mirn::object need a virtual destructor");

public:
    object() noexcept = default;

    // Takes `p` into the registry; a null pointer gives an empty handle.
    explicit object(T* p) {
        if (p) {
            count_ = detail::register_object(const_cast<void*>(static_cast<const void*>(p)),
                                             sizeof(T), &detail::make_deleter<T>);
            ptr_ = p;
        }
    }

    object(const object& other) : ptr_(other.ptr_), count_(other.count_) {
        if (count_) detail::add_reference(count_);
    }

    template <class U>
        requires std::convertible_to<U*, T*>
    object(const object<U>& other) : ptr_(other.ptr_), count_(other.count_) {
        if (count_) detail::add_reference(count_);
    }

    object(object&& other) noexcept
        : ptr_(std::exchange(other.ptr_, nullptr)), count_(std::exchange(other.count_, nullptr)) {}

    // Takes the new reference before the old one is dropped, so assigning a
    // handle of the same object (or the handle itself) never destroys it.
    object& operator=(const object& other) {
        object copy(other);
        swap(copy);
        return *this;
    }

    object& operator=(object&& other) noexcept {
        object moved(std::move(other));
        swap(moved);
        return *this;
    }

    ~object() { reset(); }

    // Drops this handle's reference; the handle becomes empty.
    void reset() {
        if (count_) {
            void* p = const_cast<void*>(static_cast<const void*>(ptr_));
            detail::ref_count* count = count_;
            ptr_ = nullptr;
            count_ = nullptr;
            detail::release_reference(p, count);
        }
    }

    void swap(object& other) noexcept {
        std::swap(ptr_, other.ptr_);
        std::swap(count_, other.count_);
    }

    // The pointer; throws code 20005 on an empty handle.
    T* get() const {
        if (!ptr_) {
            detail::throw_empty_handle(
                "mirn::object<" + detail::demangled_type_name(typeid(T).name()) + ">::get");
        }
        return ptr_;
    }

    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    // True when the handle holds an object; never throws.
    bool valid() const noexcept { return ptr_ != nullptr; }
    explicit operator bool() const noexcept { return valid(); }
    T* raw() const noexcept { return ptr_; }

    template <class U>
    bool operator==(const object<U>& other) const noexcept {
        return static_cast<const void*>(ptr_) == static_cast<const void*>(other.raw());
    }

private:
    template <class U>
    friend class object;

    T* ptr_ = nullptr;
    detail::ref_count* count_ = nullptr;
};

// A handle to the same object as `from`, seen as a U; empty when it is no U.
template <class U, class T>
object<U> object_cast(const object<T>& from) {
    U* p = dynamic_cast<U*>(from.raw());
    return p ? object<U>(p) : object<U>();
}

}  // namespace mirn
