/*
 * Wraps libcurl's cookie list and text coding in standard C++ types. Strings and lists that
 * libcurl allocates go straight into a unique_ptr with the matching release function, so they are
 * freed on throwing paths too. A cookie listing that fails becomes vimo::Exception, while a null
 * string from the coding calls becomes std::bad_alloc. The functions share no state; get builds a
 * Request that lives for the one call.
 */
#include "http/request/utility.hh"

#include <memory>
#include <stdexcept>

#include "http/request/request.hh"
#include "vimo/core/exception.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("http.utility");

namespace http {

namespace {
constexpr char cookie_list_failure[] = "unable to read the cookies: %s";

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFree>;
}  // namespace

std::unordered_map<std::string, std::string> cookies(CURL* handle) {
  curl_slist* list = nullptr;
  CURLcode const code = curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &list);
  if (code != CURLE_OK)
    throw vimo::Exception(vimo::format_string(cookie_list_failure, curl_easy_strerror(code)));
  // The caller owns the list libcurl returns. The owner stands before the loop because building
  // strings and map entries may throw.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> const owner(list, &curl_slist_free_all);
  std::unordered_map<std::string, std::string> result;
  for (curl_slist* line = list; line; line = line->next) {
    std::string const text(line->data);
    // Netscape form: seven tab-separated fields, the last two the name and
    // the value (which may be empty).
    auto const last_tab = text.rfind('\t');
    // The test for 0 keeps last_tab - 1 from wrapping around to npos, which would make the next
    // search cover the whole line.
    if (last_tab == std::string::npos || last_tab == 0) continue;
    auto const name_tab = text.rfind('\t', last_tab - 1);
    if (name_tab == std::string::npos) continue;
    // A line ending in "\tid\t42" stores "42" under "id".
    result[text.substr(name_tab + 1, last_tab - name_tab - 1)] = text.substr(last_tab + 1);
  }
  return result;
}

vimo::Buffer get(const std::string& url, const Configuration& configuration) {
  Request request(url, GET, configuration);
  return request.response();
}

std::string escape(const std::string& text) {
  // For an empty text libcurl takes length 0 as a request to use strlen, which also finds 0 here,
  // as data() ends in a zero byte.
  CurlText const escaped(curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
  if (!escaped) throw std::bad_alloc();
  return std::string(escaped.get());
}

std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the source, so the '&' of an entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string unescape(const std::string& text) {
  int length = 0;
  CurlText const decoded(
      curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length));
  if (!decoded) throw std::bad_alloc();
  // Taken up to the first zero byte: a decoded %00 ends the text.
  return std::string(decoded.get());
}

}  // namespace http
