// Where the front end starts. Built without the C library (x86-64, AArch64),
// it takes its arguments and environment from the stack the kernel made and
// brings the few memory functions the compiler may call; built with libc,
// this is its main().
#include <elf.h>

#include <cstddef>

#if !defined(LODEX_FRONT_END_FREESTANDING)
#include <sys/auxv.h>
#endif

#include "front_end.h"
#include "front_end_system.h"

#if defined(LODEX_FRONT_END_FREESTANDING)

// The kernel leaves argc, then argv and its null, then the environment and
// its null, then the auxiliary vector (pairs of a type and a value, ended
// by AT_NULL) on the stack.
extern "C" [[noreturn]] __attribute__((used)) void lodex_front_end_start(long* stack) {
  const int argc = static_cast<int>(stack[0]);
  char** argv = reinterpret_cast<char**>(stack + 1);
  char** envp = argv + argc + 1;
  char** end = envp;
  while (*end != nullptr) ++end;
  lodex::front_end::StartFacts facts;
  for (const long* aux = reinterpret_cast<const long*>(end + 1); aux[0] != AT_NULL; aux += 2) {
    if (aux[0] == AT_EXECFN) facts.exec_name = reinterpret_cast<const char*>(aux[1]);
    if (aux[0] == AT_EUID) facts.user = aux[1];
    if (aux[0] == AT_EGID) facts.group = aux[1];
  }
  lodex::front_end::sys_exit(lodex::front_end::run(argc, argv, envp, facts));
}

#if defined(__x86_64__)
__asm__(
    ".text\n"
    ".global _start\n"
    "_start:\n"
    "  xor %rbp, %rbp\n"
    "  mov %rsp, %rdi\n"
    "  and $-16, %rsp\n"
    "  call lodex_front_end_start\n"
    "  hlt\n");
#elif defined(__aarch64__)
__asm__(
    ".text\n"
    ".global _start\n"
    "_start:\n"
    "  mov x29, #0\n"
    "  mov x30, #0\n"
    "  mov x0, sp\n"
    "  and sp, x0, #-16\n"
    "  bl lodex_front_end_start\n"
    "  brk #0\n");
#endif

// What the compiler may call for copies and comparisons (this file is
// built so that it does not turn these loops into calls of themselves).
extern "C" {
void* memcpy(void* to, const void* from, size_t size) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  for (size_t i = 0; i < size; ++i) t[i] = f[i];
  return to;
}
void* memmove(void* to, const void* from, size_t size) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  if (t < f) {
    for (size_t i = 0; i < size; ++i) t[i] = f[i];
  } else {
    for (size_t i = size; i > 0; --i) t[i - 1] = f[i - 1];
  }
  return to;
}
void* memset(void* to, int byte, size_t size) {
  auto* t = static_cast<unsigned char*>(to);
  for (size_t i = 0; i < size; ++i) t[i] = static_cast<unsigned char>(byte);
  return to;
}
int memcmp(const void* a, const void* b, size_t size) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < size; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}
int bcmp(const void* a, const void* b, size_t size) { return memcmp(a, b, size); }
void* memchr(const void* data, int byte, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i)
    if (p[i] == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(p + i);
  return nullptr;
}
size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}
}

#else

int main(int argc, char** argv, char** envp) {
  lodex::front_end::StartFacts facts;
  facts.exec_name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return lodex::front_end::run(argc, argv, envp, facts);
}

#endif
