// The system calls of the lodex program's front end, and nothing else it
// asks of the system. On x86-64 and AArch64 the front end is a program of
// its own with no C library at all (front_end_start.cc): a hit then costs a
// process and the calls below, not the C library's start. Elsewhere the
// same calls go through libc.
//
// Each call returns what the kernel returns: a result, or minus an error
// number.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <time.h>

#include <cerrno>
#include <cstddef>

#include <sys/syscall.h>
#if !defined(LODEX_FRONT_END_FREESTANDING)
#include <unistd.h>
#endif

namespace lodex::front_end {

#if defined(LODEX_FRONT_END_FREESTANDING)

#if defined(__x86_64__)
// The kernel takes the number in rax and the arguments in rdi, rsi, rdx, r10, r8 and r9, and
// leaves its result in rax. Arguments a call has no use for go in as zero.
inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
  long result;
  // These three registers have no constraint letter of their own, so register variables pin them.
  // The fourth argument goes in r10 and not rcx, as in a function call, because the syscall
  // instruction overwrites rcx.
  register long r10 __asm__("r10") = d;
  register long r8 __asm__("r8") = e;
  register long r9 __asm__("r9") = f;
  // The instruction puts the return address in rcx and the flags in r11, so both are lost. The
  // "memory" clobber is needed because pointers pass as plain integers: without it the compiler
  // could keep a buffer's old contents in registers or drop stores the kernel is to read.
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                   : "rcx", "r11", "memory");
  return result;
}
#elif defined(__aarch64__)
// Here the number goes in x8 and the arguments in x0 to x5. The result comes back in x0, over the
// first argument, which is why x0 is both input and output below.
inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
  register long x8 __asm__("x8") = number;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  register long x4 __asm__("x4") = e;
  register long x5 __asm__("x5") = f;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x5) : "memory");
  return x0;
}
#else
#error "the front end has no system calls of its own on this machine: build it with libc"
#endif

// The mode counts only when the flags can create a file.
inline long sys_openat(int dir, const char* path, int flags, int mode = 0) {
  return system_call(SYS_openat, dir, reinterpret_cast<long>(path), flags, mode);
}
inline long sys_close(int fd) { return system_call(SYS_close, fd); }
// May give fewer bytes than asked for; 0 is the end of the file.
inline long sys_read(int fd, void* buffer, size_t size) {
  return system_call(SYS_read, fd, reinterpret_cast<long>(buffer), static_cast<long>(size));
}
inline long sys_write(int fd, const void* data, size_t size) {
  return system_call(SYS_write, fd, reinterpret_cast<long>(data), static_cast<long>(size));
}
inline long sys_fstatat(int dir, const char* path, struct stat* info, int flags) {
  return system_call(SYS_newfstatat, dir, reinterpret_cast<long>(path), reinterpret_cast<long>(info), flags);
}
// The result counts the terminating zero: 3 for "/w". A buffer too small gives -ERANGE.
inline long sys_getcwd(char* buffer, size_t size) {
  return system_call(SYS_getcwd, reinterpret_cast<long>(buffer), static_cast<long>(size));
}
inline long sys_geteuid() { return system_call(SYS_geteuid); }
inline long sys_getegid() { return system_call(SYS_getegid); }
// With size 0 it writes nothing and returns how many groups there are; a nonzero size below that
// number gives -EINVAL.
inline long sys_getgroups(int size, gid_t* groups) {
  return system_call(SYS_getgroups, size, reinterpret_cast<long>(groups));
}
inline long sys_capget(__user_cap_header_struct* header, __user_cap_data_struct* data) {
  return system_call(SYS_capget, reinterpret_cast<long>(header), reinterpret_cast<long>(data));
}
// Goes by readlinkat because AArch64 has no plain readlink call. The kernel adds no terminating
// zero, and a result equal to size may be a path cut short.
inline long sys_readlink(const char* path, char* buffer, size_t size) {
  return system_call(SYS_readlinkat, AT_FDCWD, reinterpret_cast<long>(path), reinterpret_cast<long>(buffer),
                     static_cast<long>(size));
}
// Returns only when it fails, since success replaces the program.
inline long sys_execve(const char* path, char* const* argv, char* const* envp) {
  return system_call(SYS_execve, reinterpret_cast<long>(path), reinterpret_cast<long>(argv),
                     reinterpret_cast<long>(envp));
}
inline long sys_nanosleep(const struct timespec* span) {
  return system_call(SYS_nanosleep, reinterpret_cast<long>(span), 0);
}
// Fresh memory of that size, zero-filled.
inline long sys_map_memory(size_t size) {
  // The address comes back as a long; a failure is a small negative number, which no user address
  // is on these machines.
  return system_call(SYS_mmap, 0, static_cast<long>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}
// exit_group ends every thread of the process. The loop keeps the promise of noreturn, as the
// compiler can't tell that the call does not come back.
[[noreturn]] inline void sys_exit(int status) {
  for (;;) system_call(SYS_exit_group, status);
}

#else  // through libc

// Turns libc's -1 and errno into the kernel's form: -1 with ENOENT (2) becomes -2. It must wrap
// the call directly, before anything else can change errno.
inline long kernel_result(long result) { return result < 0 ? -errno : result; }

inline long sys_openat(int dir, const char* path, int flags, int mode = 0) {
  return kernel_result(::openat(dir, path, flags, mode));
}
inline long sys_close(int fd) { return kernel_result(::close(fd)); }
inline long sys_read(int fd, void* buffer, size_t size) { return kernel_result(::read(fd, buffer, size)); }
inline long sys_write(int fd, const void* data, size_t size) { return kernel_result(::write(fd, data, size)); }
inline long sys_fstatat(int dir, const char* path, struct stat* info, int flags) {
  return kernel_result(::fstatat(dir, path, info, flags));
}
// As the kernel's call: the length with the terminating zero.
inline long sys_getcwd(char* buffer, size_t size) {
  // getcwd returns a pointer, so its failure is told by null and not through kernel_result.
  if (::getcwd(buffer, size) == nullptr) return -errno;
  size_t length = 0;
  while (buffer[length] != '\0') ++length;
  return static_cast<long>(length + 1);
}
// These two cannot fail, so errno is not consulted.
inline long sys_geteuid() { return static_cast<long>(::geteuid()); }
inline long sys_getegid() { return static_cast<long>(::getegid()); }
inline long sys_getgroups(int size, gid_t* groups) { return kernel_result(::getgroups(size, groups)); }
inline long sys_capget(__user_cap_header_struct* header, __user_cap_data_struct* data) {
  return kernel_result(::syscall(SYS_capget, header, data));
}
inline long sys_readlink(const char* path, char* buffer, size_t size) {
  return kernel_result(::readlink(path, buffer, size));
}
inline long sys_execve(const char* path, char* const* argv, char* const* envp) {
  return kernel_result(::execve(path, argv, envp));
}
inline long sys_nanosleep(const struct timespec* span) { return kernel_result(::nanosleep(span, nullptr)); }
inline long sys_map_memory(size_t size) {
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Failure is told by MAP_FAILED and not by sign, since this result is an address and not a
  // count.
  return memory == MAP_FAILED ? -errno : reinterpret_cast<long>(memory);
}
// _exit runs no atexit handlers and flushes no stdio buffers, which matches the bare system call
// above.
[[noreturn]] inline void sys_exit(int status) { ::_exit(status); }

#endif

}  // namespace lodex::front_end
