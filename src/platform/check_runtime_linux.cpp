// fixrec-check on Linux links the C++ library in, and is built without
// exceptions (CMakeLists.txt). Here are the library's calls that would
// throw, so that its throwing parts stay out of the program, and with them
// static libgcc's unwinder: that looks frames up with _dl_find_object,
// which glibc has only since 2.35, where every other call the program
// makes is in 2.34. Nothing in the program catches, so a throw could only
// end the run; these end it too, and say why.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

[[noreturn]] static void give_up(const char* why)
{
    // A failed write cannot be told any better: the run ends all the same.
    char line[256] = "fixrec-check: ";
    std::size_t n = std::strlen(line);
    std::size_t k = std::strlen(why);
    k = k < sizeof line - n - 1 ? k : sizeof line - n - 1;
    std::memcpy(line + n, why, k);
    line[n + k] = '\n';
    [[maybe_unused]] ssize_t written = write(2, line, n + k + 1);
    std::abort();
}

void* operator new(std::size_t n)
{
    if (void* p = std::malloc(n ? n : 1))
        return p;
    give_up("out of memory");
}

void* operator new[](std::size_t n)
{
    return operator new(n);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

// All of those the library's headers name (bits/functexcept.h), so that
// none of them brings in the library's own.
namespace std {
void __throw_bad_exception() { give_up("bad exception"); }
void __throw_bad_alloc() { give_up("out of memory"); }
void __throw_bad_array_new_length() { give_up("out of memory"); }
void __throw_bad_cast() { give_up("bad cast"); }
void __throw_bad_typeid() { give_up("bad typeid"); }
void __throw_logic_error(const char* what) { give_up(what); }
void __throw_domain_error(const char* what) { give_up(what); }
void __throw_invalid_argument(const char* what) { give_up(what); }
void __throw_length_error(const char*) { give_up("out of memory"); }
void __throw_out_of_range(const char* what) { give_up(what); }
void __throw_out_of_range_fmt(const char* what, ...) { give_up(what); }
void __throw_runtime_error(const char* what) { give_up(what); }
void __throw_range_error(const char* what) { give_up(what); }
void __throw_overflow_error(const char* what) { give_up(what); }
void __throw_underflow_error(const char* what) { give_up(what); }
void __throw_ios_failure(const char* what) { give_up(what); }
void __throw_ios_failure(const char* what, int) { give_up(what); }
void __throw_system_error(int) { give_up("system error"); }
void __throw_future_error(int) { give_up("future error"); }
void __throw_bad_function_call() { give_up("bad function call"); }
}  // namespace std
