// Our signatures against botocore's signer, on a table of requests shaped
// like the ones the client sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <boost/algorithm/string.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include "http/objectstore/signer.hh"
#include "vimo/bytes/hex.hh"

namespace objectstore {
namespace {

using namespace boost::posix_time;

// One request to be signed by both sides. The content type stands apart from the headers because
// sign_request takes it as an argument of its own.
struct Row {
  const char* title;
  http::Method method;
  std::string path;
  Table query;
  Table headers;
  std::string body;
  std::string content_type;
};

// The helper needs the method as text. The empty string after the switch is reached only by a
// value outside the four cases.
const char* method_name(http::Method m) {
  switch (m) {
    case http::DELETE:
      return "DELETE";
    case http::GET:
      return "GET";
    case http::POST:
      return "POST";
    case http::PUT:
      return "PUT";
  }
  return "";
}

// The Authorization value's components by name; botocore orders them
// differently.
std::map<std::string, std::string> components(const std::string& value) {
  // Built as a map so that comparing two values ignores the order of their parts and the spaces
  // after the commas.
  std::map<std::string, std::string> out;
  std::vector<std::string> parts;
  boost::split(parts, value, boost::is_any_of(","));
  for (auto part : parts) {
    boost::trim(part);
    // Cuts at the first '=' only, so "SignedHeaders=host;range" gives the key "SignedHeaders" and
    // the value "host;range". The first part keeps the algorithm's name in its key, so that is
    // compared too. A part without '=' becomes both key and value, since npos + 1 wraps to 0.
    auto eq = part.find('=');
    out[part.substr(0, eq)] = part.substr(eq + 1);
  }
  return out;
}

TEST(Botocore, SignaturesAgreeOnATableOfRequests) {
  const std::string helper = std::string(OBJECTSTORE_TESTING_DIR) + "/objectstore/botocore_sign.py";
  // A non-zero result means that the import failed or the shell could not run it. The test is then
  // skipped rather than failed.
  if (std::system("/usr/bin/python3 -c 'import botocore' 2>/dev/null") != 0)
    GTEST_SKIP() << "Debian's python3-botocore is not installed";

  const std::string host = "tolvane-bucket.s3.amazonaws.com";
  // Paths and query values are written unencoded, with spaces, '+', '~', '/', '=' and bytes
  // outside ASCII, so each side has to do its own encoding. The "delete" and "uploads" parameters
  // have empty values, which the signed text must still list.
  std::vector<Row> rows = {
      {"put with storage class",
       http::PUT,
       "/tx-1/chunk 0001",
       {},
       {{"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
       "some bytes",
       "application/x-chunk"},
      {"get with range",
       http::GET,
       "/tx-1/a+b~c",
       {},
       {{"range", "bytes=10-14"}},
       "",
       "application/data"},
      {"delete", http::DELETE, "/tx-1/\xc3\xa9t\xc3\xa9/x", {}, {}, "", ""},
      {"list with marker",
       http::GET,
       "/",
       {{"delimiter", "/"}, {"marker", "tx-1/last one"}, {"prefix", "tx-1/"}},
       {},
       "",
       "application/data"},
      {"multi delete",
       http::POST,
       "/",
       {{"delete", ""}},
       {{"content-md5", "1B2M2Y8AsgTpgAmY7PhCfg=="}},
       "<Delete><Quiet>true</Quiet></Delete>",
       "text/xml"},
      {"initiate",
       http::POST,
       "/tx-1/big",
       {{"uploads", ""}},
       {{"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
       "",
       "application/x-chunk"},
      {"upload part",
       http::PUT,
       "/tx-1/big",
       {{"partNumber", "3"}, {"uploadId", "VXBsb2FkIElE=+/x"}},
       {},
       std::string(3000, 'z'),
       "application/x-chunk"},
      {"list parts page",
       http::GET,
       "/tx-1/big",
       {{"part-number-marker", "1000"}, {"uploadId", "u 1"}},
       {},
       "",
       "application/data"},
  };
  const std::string token = "FQoGZXIvYXdzEPr//////////wEaDAbc+/=";
  Credentials credentials("AKIDEXAMPLE", "secret/with+signs", token, "eu-central-1",
                          "tolvane-bucket", "tx-1", ptime(pos_infin), utc_now());
  // A fixed time goes to both signers. The date and time are part of what is signed, so a second's
  // difference would change the signature.
  auto time = time_from_string("2021-03-04 05:06:07");

  // Each '%' becomes a random hex digit, so test runs at the same time do not write to one file.
  auto input_path = boost::filesystem::temp_directory_path() /
                    boost::filesystem::unique_path("objectstore-botocore-%%%%%%%%.jsonl");
  std::vector<SignedRequest> ours;
  {
    // The stream lives in a block of its own so that it is flushed and closed before the helper
    // reads the file. Otherwise the last lines could still sit in its buffer.
    std::ofstream input(input_path.string());
    for (const auto& row : rows) {
      // Pushed in the order of the rows: ours[i] is later matched with line i of the helper's
      // output.
      ours.push_back(sign_request(credentials, time, row.method, row.path, row.query, row.headers,
                                  crypto::BytesView(row.body), host, row.content_type));
      nlohmann::json headers(row.headers);
      // The host, and the content type when there is one, reach sign_request as separate
      // arguments, so they are added here to give the helper the same set of headers.
      headers["host"] = host;
      if (!row.content_type.empty()) headers["content-type"] = row.content_type;
      // The body travels as hex because JSON text cannot carry arbitrary bytes.
      nlohmann::json spec = {{"method", method_name(row.method)},
                             {"path", row.path},
                             {"query", row.query},
                             {"headers", headers},
                             {"body", vimo::hex::encode(vimo::ReadOnlyWeakBuffer(row.body))},
                             {"access_key", credentials.access_key_id},
                             {"secret_key", credentials.secret_key},
                             {"token", token},
                             {"region", credentials.region},
                             {"timestamp", amz_date(time)}};
      // dump() without an indent escapes line breaks and writes a single line, which keeps one
      // request to a line. It throws on text that is not valid UTF-8, so the paths in the table
      // have to be.
      input << spec.dump() << "\n";
    }
  }
  std::string command = "/usr/bin/python3 " + helper + " < " + input_path.string();
  // pclose is the deleter, so the pipe is closed on an early return as well. It is not called if
  // popen gave null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) output.append(chunk, n);
  // Closing waits for the helper to exit, so the input file is removed only after the helper is
  // done with it.
  pipe.reset();
  boost::filesystem::remove(input_path);

  std::istringstream lines(output);
  std::string line;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].title);
    // A helper that stopped early gives fewer lines than rows. The assertion ends the test there,
    // before an old or empty line is parsed.
    ASSERT_TRUE(std::getline(lines, line)) << "helper printed " << i << " answers";
    auto theirs = nlohmann::json::parse(line);
    // The canonical request is compared as well as the signature, because a differing signature
    // alone would not show which part of the request was put together differently.
    EXPECT_EQ(ours[i].canonical_request, theirs["canonical_request"].get<std::string>());
    EXPECT_EQ(components(ours[i].headers.at("Authorization")),
              components(theirs["authorization"].get<std::string>()));
  }
}

}  // namespace
}  // namespace objectstore
