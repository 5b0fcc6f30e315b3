// libcurl loaded at its first call: each kind of option argument reaches
// it as it was given.
#include "http/curl/library.hh"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace {

// The write callback: libcurl hands over size * count bytes without a terminating zero, and they
// are appended to the string given as CURLOPT_WRITEDATA. Returning a different number would make
// libcurl end the transfer with a write error.
std::size_t keep(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// Searches the process's own memory map, which Linux offers as a text file, for the name; any line
// containing it counts.
bool mapped(const char* file) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(file) != std::string::npos;
}

TEST(CurlLibrary, LoadsAndTakesEachKindOfArgument) {
  ASSERT_EQ("", http::curl::library_problem());
  EXPECT_TRUE(mapped(http::curl::library_file));

  // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer to a
  // literal.
  char folder[] = "/tmp/curl-library-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(folder));
  const std::string path = std::string(folder) + "/hundred";
  std::string hundred;
  // The letters repeat every 26 bytes, which makes a wrong start visible: byte 40 is 'o' (40 % 26
  // = 14) and byte 60 is 'i' (60 % 26 = 8).
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // libcurl opens it.
  std::ofstream(path) << hundred;

  // The start as a number (long) and as an offset (curl_off_t).
  const struct {
    long from;
    curl_off_t from_large;
    const char* received;
  } rows[] = {
      {0, -1, hundred.c_str()},
      {60, -1, hundred.c_str() + 60},
      {-1, 40, hundred.c_str() + 40},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.from);
    // The deleter frees the handle also when an ASSERT leaves the test early.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    ASSERT_TRUE(curl);
    std::string received;
    const std::string url = "file://" + path;
    EXPECT_EQ(CURLE_OK, curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()));
    EXPECT_EQ(CURLE_OK, curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &keep));
    EXPECT_EQ(CURLE_OK, curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &received));
    if (row.from >= 0) {
      // The option functions are variadic, so the argument must have exactly the type the option
      // reads: a long here, a curl_off_t for the large form.
      EXPECT_EQ(CURLE_OK, curl_easy_setopt(curl.get(), CURLOPT_RESUME_FROM, row.from));
    } else {
      EXPECT_EQ(CURLE_OK,
                curl_easy_setopt(curl.get(), CURLOPT_RESUME_FROM_LARGE, row.from_large));
    }
    const CURLcode code = curl_easy_perform(curl.get());
    EXPECT_EQ(CURLE_OK, code) << curl_easy_strerror(code);
    EXPECT_EQ(row.received, received);
    curl_off_t size = -1;
    EXPECT_EQ(CURLE_OK, curl_easy_getinfo(curl.get(), CURLINFO_SIZE_DOWNLOAD_T, &size));
    // Only the bytes transferred count, not the file's size: 100, 40 and 60 for the three rows.
    EXPECT_EQ(static_cast<curl_off_t>(received.size()), size);
    char* effective = nullptr;
    EXPECT_EQ(CURLE_OK, curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &effective));
    EXPECT_EQ(url, effective != nullptr ? effective : "");
  }
  ::unlink(path.c_str());
  ::rmdir(folder);

  CURLM* multi = curl_multi_init();
  ASSERT_NE(nullptr, multi);
  EXPECT_EQ(CURLM_OK, curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 3L));
  // Failures must come back through the loaded functions as well: 1 names no multi option, and 99
  // below no kind of shared data.
  EXPECT_EQ(CURLM_UNKNOWN_OPTION, curl_multi_setopt(multi, static_cast<CURLMoption>(1), 0L));
  EXPECT_EQ(CURLM_OK, curl_multi_cleanup(multi));

  CURLSH* share = curl_share_init();
  ASSERT_NE(nullptr, share);
  EXPECT_EQ(CURLSHE_OK, curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE));
  EXPECT_EQ(CURLSHE_BAD_OPTION, curl_share_setopt(share, CURLSHOPT_SHARE, 99));
  EXPECT_EQ(CURLSHE_OK, curl_share_cleanup(share));
}

}  // namespace
