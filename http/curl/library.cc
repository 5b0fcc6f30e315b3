/*
 * Defines libcurl's functions inside the program and forwards their calls to the shared library,
 * which is loaded at run time when first needed. Each wrapper looks up its namesake through
 * resolve(), which relies on the one Library object, and keeps the pointer in a static. Variadic
 * wrappers must first read their argument with the type the option calls for, since it cannot be
 * passed on unread. When the library or a function is missing, wrappers return an error code, null
 * or a fixed text, or do nothing, and library_problem() tells why loading failed.
 */
#include "http/curl/library.hh"

#include <dlfcn.h>

#include <cstdarg>

// The definitions below are the functions themselves: no type-checking
// macros in their place.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("http.curl.library");

namespace http {
namespace curl {

// The name carries the ABI number, so the runtime library is enough and the unversioned
// development link is not needed.
const char* const library_file = "libcurl.so.4";

namespace {

constexpr char unavailable_text[] = "libcurl could not be loaded";

// The outcome of the one load attempt. The handle is not closed here, because the wrappers keep
// raw function pointers into the library; on success `problem` stays empty.
struct Library {
  void* handle = nullptr;
  std::string problem;

  Library() {
    // Local: its symbols stay out of the program's namespace, whose own
    // definitions of them are the functions below.
    handle = ::dlopen(library_file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // dlerror() clears its message when read, so it is called once and kept. It may return null,
      // from which a std::string must not be built.
      const char* why = ::dlerror();
      problem = why != nullptr ? why : unavailable_text;
      VIMO_ERROR("cannot load %s: %s", library_file, problem);
      return;
    }
    VIMO_LOG(2, "loaded %s", library_file);
  }
};

// The local static makes the first caller do the loading while concurrent callers wait for it. A
// failed load is remembered too and not tried again.
const Library& library() {
  static const Library loaded;
  return loaded;
}

/// The library's function `name` as a `Function`; null when the library
/// or the function is missing.
template <typename Function>
Function resolve(const char* name) {
  const Library& loaded = library();
  // This test must come before dlsym: on Linux a null handle means RTLD_DEFAULT, a search of the
  // program's own symbols, which could find the calling wrapper itself and make it recurse. The
  // load failure was already logged by the constructor.
  if (loaded.handle == nullptr) return nullptr;
  void* address = ::dlsym(loaded.handle, name);
  if (address == nullptr) VIMO_ERROR("%s has no %s", library_file, name);
  return reinterpret_cast<Function>(address);
}

// Each function is resolved once, at its first call.
#define TOLVANE_CURL_FUNCTION(name) \
  static const auto real = http::curl::resolve<decltype(&::name)>(#name)

// The options of the *_setopt calls name the type of their one argument by
// their range (curl.h's CURLOPTTYPE_* bases): the argument is taken as
// that type and handed on as it came.
enum class Argument { number, pointer, function, offset };

// The bases rise in steps of 10000, so the tests must stay in ascending order. CURLOPT_URL (10002)
// passes the first test and is a pointer, CURLOPT_WRITEFUNCTION (20011) is a function, and
// CURLOPT_INFILESIZE_LARGE (30115) is an offset. Blob options, from 40000, take a pointer to a
// curl_blob.
Argument argument_of(long option) {
  if (option < CURLOPTTYPE_OBJECTPOINT) return Argument::number;
  if (option < CURLOPTTYPE_FUNCTIONPOINT) return Argument::pointer;
  if (option < CURLOPTTYPE_OFF_T) return Argument::function;
  if (option < CURLOPTTYPE_BLOB) return Argument::offset;
  return Argument::pointer;
}

// Serves both the easy and the multi options, which share the numbering by type. Reading a va_list
// with another type than the caller passed is undefined, hence one va_arg per kind. The caller
// starts and ends the list.
template <typename Result, typename Handle, typename Option, typename Real>
Result forward_option(Real real, Handle* handle, Option option, va_list arguments) {
  switch (argument_of(static_cast<long>(option))) {
    case Argument::number:
      return real(handle, option, va_arg(arguments, long));
    case Argument::function:
      return real(handle, option, va_arg(arguments, void (*)()));
    case Argument::offset:
      return real(handle, option, va_arg(arguments, curl_off_t));
    case Argument::pointer:
      break;
  }
  return real(handle, option, va_arg(arguments, void*));
}

/// The argument list of a variadic call, ended when it goes.
struct Arguments {
  va_list list;
  ~Arguments() { va_end(list); }
};

}  // namespace

// Loads the library if nothing has done so yet; the text is empty after a successful load.
const std::string& library_problem() { return library().problem; }

}  // namespace curl
}  // namespace http

using http::curl::Arguments;
using http::curl::forward_option;

extern "C" {

CURLcode curl_global_init(long flags) {
  TOLVANE_CURL_FUNCTION(curl_global_init);
  return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup() {
  TOLVANE_CURL_FUNCTION(curl_global_cleanup);
  if (real != nullptr) real();
}

CURL* curl_easy_init() {
  TOLVANE_CURL_FUNCTION(curl_easy_init);
  return real != nullptr ? real() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  TOLVANE_CURL_FUNCTION(curl_easy_setopt);
  // Leaving before the list exists matters: the destructor of Arguments runs va_end, which is
  // valid only after va_start.
  if (real == nullptr) return CURLE_FAILED_INIT;
  Arguments arguments;
  va_start(arguments.list, option);
  return forward_option<CURLcode>(real, curl, option, arguments.list);
}

CURLcode curl_easy_perform(CURL* curl) {
  TOLVANE_CURL_FUNCTION(curl_easy_perform);
  return real != nullptr ? real(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  TOLVANE_CURL_FUNCTION(curl_easy_cleanup);
  if (real != nullptr) real(curl);
}

// Every kind of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  TOLVANE_CURL_FUNCTION(curl_easy_getinfo);
  if (real == nullptr) return CURLE_FAILED_INIT;
  Arguments arguments;
  va_start(arguments.list, info);
  return real(curl, info, va_arg(arguments.list, void*));
}

void curl_easy_reset(CURL* curl) {
  TOLVANE_CURL_FUNCTION(curl_easy_reset);
  if (real != nullptr) real(curl);
}

CURLcode curl_easy_pause(CURL* handle, int bitmask) {
  TOLVANE_CURL_FUNCTION(curl_easy_pause);
  return real != nullptr ? real(handle, bitmask) : CURLE_FAILED_INIT;
}

// Without the library the caller still gets printable text, not null. It is a constant and must
// not be freed.
const char* curl_easy_strerror(CURLcode code) {
  TOLVANE_CURL_FUNCTION(curl_easy_strerror);
  return real != nullptr ? real(code) : http::curl::unavailable_text;
}

char* curl_easy_escape(CURL* handle, const char* string, int length) {
  TOLVANE_CURL_FUNCTION(curl_easy_escape);
  return real != nullptr ? real(handle, string, length) : nullptr;
}

char* curl_easy_unescape(CURL* handle, const char* string, int length, int* outlength) {
  TOLVANE_CURL_FUNCTION(curl_easy_unescape);
  return real != nullptr ? real(handle, string, length, outlength) : nullptr;
}

// Strings from curl_easy_escape and curl_easy_unescape must come back here, so that the library
// that allocated them releases them.
void curl_free(void* pointer) {
  TOLVANE_CURL_FUNCTION(curl_free);
  if (real != nullptr) real(pointer);
}

// As in libcurl itself, null means failure and leaves the old list with the caller, who must keep
// its pointer to free it.
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  TOLVANE_CURL_FUNCTION(curl_slist_append);
  return real != nullptr ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  TOLVANE_CURL_FUNCTION(curl_slist_free_all);
  if (real != nullptr) real(list);
}

CURLM* curl_multi_init() {
  TOLVANE_CURL_FUNCTION(curl_multi_init);
  return real != nullptr ? real() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
  TOLVANE_CURL_FUNCTION(curl_multi_add_handle);
  // The multi codes have no counterpart of CURLE_FAILED_INIT, so the internal error stands for a
  // missing library.
  return real != nullptr ? real(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  TOLVANE_CURL_FUNCTION(curl_multi_remove_handle);
  return real != nullptr ? real(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  TOLVANE_CURL_FUNCTION(curl_multi_cleanup);
  return real != nullptr ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  TOLVANE_CURL_FUNCTION(curl_multi_setopt);
  if (real == nullptr) return CURLM_INTERNAL_ERROR;
  Arguments arguments;
  va_start(arguments.list, option);
  return forward_option<CURLMcode>(real, multi, option, arguments.list);
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events,
                                   int* running) {
  TOLVANE_CURL_FUNCTION(curl_multi_socket_action);
  return real != nullptr ? real(multi, socket, events, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  TOLVANE_CURL_FUNCTION(curl_multi_perform);
  return real != nullptr ? real(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extra_count,
                          int timeout_ms, int* events) {
  TOLVANE_CURL_FUNCTION(curl_multi_poll);
  return real != nullptr ? real(multi, extra, extra_count, timeout_ms, events)
                         : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  TOLVANE_CURL_FUNCTION(curl_multi_info_read);
  return real != nullptr ? real(multi, queued) : nullptr;
}

const char* curl_multi_strerror(CURLMcode code) {
  TOLVANE_CURL_FUNCTION(curl_multi_strerror);
  return real != nullptr ? real(code) : http::curl::unavailable_text;
}

CURLSH* curl_share_init() {
  TOLVANE_CURL_FUNCTION(curl_share_init);
  return real != nullptr ? real() : nullptr;
}

// Sharing and unsharing take a lock kind (an int), the lock functions a
// function, the user data a pointer.
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  TOLVANE_CURL_FUNCTION(curl_share_setopt);
  if (real == nullptr) return CURLSHE_NOT_BUILT_IN;
  Arguments arguments;
  va_start(arguments.list, option);
  // Share options are numbered 1, 2, 3 and on, without ranges by type. argument_of would take them
  // all for numbers, so the type is chosen by name here.
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
      // Read as int, not as the long of the other setopt calls.
      return real(share, option, va_arg(arguments.list, int));
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
      return real(share, option, va_arg(arguments.list, void (*)()));
    // CURLSHOPT_USERDATA comes here, as does an option this switch does not name.
    default:
      return real(share, option, va_arg(arguments.list, void*));
  }
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
  TOLVANE_CURL_FUNCTION(curl_share_cleanup);
  return real != nullptr ? real(share) : CURLSHE_NOT_BUILT_IN;
}

}  // extern "C"
