// Reading and writing a 1 MiB JSON document of nested records through
// vimo::json, the document model and the named-field serializers, against
// nlohmann-json alone (parse, dump, and records turned into a value and
// dumped, the output serializer's reference).
// `json_bench --rounds N` runs ours and the peer back to back in N rounds
// and prints the ratios; `json_bench --memory` the memory the costliest
// trees a document may make hold; `json_bench --dump FILE` writes the document.

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "vimo/json/dom/parser.hh"
#include "vimo/json/json.hh"
#include "vimo/json/serializer_in.hh"
#include "vimo/json/serializer_out.hh"

namespace {

namespace ser = vimo::serialization;

// Each record lists its members once, in serialize, and that one list serves both directions:
// document_text and serializer_out_records pass a writer, serializer_in_records a reader. A name
// changed here must also change in to_nlohmann, which spells the members out by hand.
struct Part {
  std::string path;
  std::int64_t offset = 0;
  std::uint32_t length = 0;
  void serialize(ser::Serializer& s) {
    s.serialize("path", path);
    s.serialize("offset", offset);
    s.serialize("length", length);
  }
};

struct Item {
  std::string name;
  std::int64_t size = 0;
  double ratio = 0;
  bool shared = false;
  std::vector<std::string> tags;
  std::vector<Part> parts;
  // make_document sets a note on items with an even number only, so both the present and the
  // absent case occur in the data.
  boost::optional<std::string> note;
  void serialize(ser::Serializer& s) {
    s.serialize("name", name);
    s.serialize("size", size);
    s.serialize("ratio", ratio);
    s.serialize("shared", shared);
    s.serialize("tags", tags);
    s.serialize("parts", parts);
    s.serialize("note", note);
  }
};

struct Document {
  std::vector<Item> items;
  void serialize(ser::Serializer& s) { s.serialize("items", items); }
};

// The size aimed at, compared with an estimate and not with real text; side_by_side prints the
// true size.
constexpr std::size_t document_bytes = 1 << 20;

Document make_document() {
  Document document;
  std::size_t estimate = 0;
  // With 330 bytes assumed per item, the loop stops once the estimate reaches 1,048,576: 3,177
  // items give 1,048,410, so a 3,178th is added. The content depends on i alone, so every run gets
  // the same document.
  for (int i = 0; estimate < document_bytes; ++i) {
    Item item;
    item.name = "folder/sub folder/file number " + std::to_string(i) + ".dat";
    // The cast comes first so that the whole product is computed in 64 bits: one step is
    // 829,348,951, and i = 3 already gives 2,488,046,853, past a 32-bit int.
    item.size = std::int64_t(i) * 7919 * 104729;
    // Apart from multiples of 7, these quotients have no exact binary form, so number printing and
    // parsing work on long fractions such as 0.142857...
    item.ratio = i / 7.0;
    item.shared = i % 3 == 0;
    // The escapes are the two UTF-8 bytes of one accented letter, which puts non-ASCII text into
    // each record.
    item.tags = {"photo", "2014", "t\xc3\xa9st"};
    for (int p = 0; p < 3; ++p)
      item.parts.push_back(Part{"chunk/" + std::to_string(i) + "/" + std::to_string(p),
                                std::int64_t(p) << 20, 1u << 20});
    // The quotes and the line break must be escaped in JSON, so half of the items exercise the
    // escaping paths.
    if (i % 2 == 0) item.note = "a note with \"quotes\" and a\nline break";
    document.items.push_back(std::move(item));
    estimate += 330;
  }
  return document;
}

// Built on the first call and then shared, so the parsers of both sides read exactly the same
// bytes.
const std::string& document_text() {
  static const std::string text = [] {
    Document document = make_document();
    std::ostringstream out;
    {
      // The inner scope destroys the writer before the text is taken from the stream, so anything
      // it still writes on destruction is included.
      ser::json::SerializerOut writer(out, false);
      document.serialize(writer);
    }
    return out.str();
  }();
  return text;
}

// Each operation handles the whole document once.

void vimo_json_read() {
  // The stream copies the text on every call, and that copy is timed. nlohmann_parse_stream pays
  // the same; nlohmann_parse_string does not, so it is the stricter reference.
  std::istringstream in(document_text());
  benchmark::DoNotOptimize(vimo::json::read(in));
}

void nlohmann_parse_stream() {
  std::istringstream in(document_text());
  nlohmann::json value;
  in >> value;
  benchmark::DoNotOptimize(value);
}

void nlohmann_parse_string() { benchmark::DoNotOptimize(nlohmann::json::parse(document_text())); }

// The parse happens on the first call only; later calls return the same tree, so the write
// operations then time writing alone.
const boost::any& vimo_tree() {
  static const boost::any tree = [] {
    std::istringstream in(document_text());
    return vimo::json::read(in);
  }();
  return tree;
}

const nlohmann::json& nlohmann_value() {
  static const nlohmann::json value = nlohmann::json::parse(document_text());
  return value;
}

void vimo_json_write() {
  std::ostringstream out;
  vimo::json::write(out, vimo_tree(), true);
  // Taking the text copies it out of the stream, a cost that nlohmann_write bears as well and the
  // string variants avoid.
  benchmark::DoNotOptimize(out.str());
}

void nlohmann_write() {
  std::ostringstream out;
  out << nlohmann_value() << '\n';
  benchmark::DoNotOptimize(out.str());
}

void vimo_json_write_string() { benchmark::DoNotOptimize(vimo::json::write_string(vimo_tree())); }

void nlohmann_dump() { benchmark::DoNotOptimize(nlohmann_value().dump()); }

void serializer_in_records() {
  std::istringstream in(document_text());
  ser::json::SerializerIn reader(in, false);
  // A fresh document for each call, so allocating and freeing all the records is part of the time.
  Document document;
  document.serialize(reader);
  benchmark::DoNotOptimize(document.items.data());
}

// Not const, because serialize is a non-const member shared by reading and writing.
Document& records() {
  static Document document = make_document();
  return document;
}

void serializer_out_records() {
  std::ostringstream out;
  {
    ser::json::SerializerOut writer(out, false);
    records().serialize(writer);
  }
  benchmark::DoNotOptimize(out.str());
}

// The reference of the output serializer: the same records turned into an
// nlohmann value by hand, then dumped.
nlohmann::json to_nlohmann(const Document& document) {
  nlohmann::json items = nlohmann::json::array();
  for (const Item& item : document.items) {
    nlohmann::json parts = nlohmann::json::array();
    for (const Part& part : item.parts)
      parts.push_back({{"path", part.path}, {"offset", part.offset}, {"length", part.length}});
    // nlohmann turns a braced list into an object when each element is a pair starting with a
    // string. Its default object sorts by key, so the dump has the members in alphabetical order,
    // not in the order of Item::serialize.
    nlohmann::json value = {{"name", item.name},   {"size", item.size},
                            {"ratio", item.ratio}, {"shared", item.shared},
                            {"tags", item.tags},   {"parts", std::move(parts)}};
    // An absent note leaves the member out entirely instead of storing null.
    if (item.note) value["note"] = *item.note;
    items.push_back(std::move(value));
  }
  return nlohmann::json{{"items", std::move(items)}};
}

void nlohmann_records_dump() {
  // The conversion runs inside the timed call on purpose: the output serializer also starts from
  // records, while nlohmann_dump starts from a finished value.
  std::string text = to_nlohmann(records()).dump();
  text += '\n';
  benchmark::DoNotOptimize(text);
}

void dom_parse() {
  std::istringstream in(document_text());
  benchmark::DoNotOptimize(vimo::json::dom::parse(in));
}

void dom_write() {
  static const auto tree = vimo::json::dom::parse(document_text());
  benchmark::DoNotOptimize(vimo::json::dom::to_string(*tree));
}

// Plain functions without arguments, so the same ones can be registered as benchmarks in main and
// paired in side_by_side.
struct Operation {
  const char* name;
  void (*run)();
};

const Operation operations[] = {
    {"VimoJsonRead", vimo_json_read},
    {"NlohmannParseStream", nlohmann_parse_stream},
    {"NlohmannParseString", nlohmann_parse_string},
    {"VimoJsonWrite", vimo_json_write},
    {"NlohmannDump", nlohmann_dump},
    {"VimoJsonWriteString", vimo_json_write_string},
    {"NlohmannWriteStream", nlohmann_write},
    {"SerializerInRecords", serializer_in_records},
    {"SerializerOutRecords", serializer_out_records},
    {"NlohmannRecordsDump", nlohmann_records_dump},
    {"DomParse", dom_parse},
    {"DomWrite", dom_write},
};

/// Ours against a peer, with the goal for ours over peer (0: none).
struct Pair {
  void (*ours)();
  void (*peer)();
  const char* label;
  // An upper bound on the ratio of times: 1.3 allows ours to take 30 % longer than the peer.
  double goal;
};

const Pair pairs[] = {
    {vimo_json_read, nlohmann_parse_stream, "vimo::json::read / nlohmann parse (stream)", 1.3},
    {vimo_json_read, nlohmann_parse_string, "vimo::json::read / nlohmann parse (string)", 0},
    {vimo_json_write_string, nlohmann_dump, "vimo::json::write_string / nlohmann dump", 1.5},
    {vimo_json_write, nlohmann_write, "vimo::json::write / nlohmann << (stream)", 1.5},
    {vimo_json_write, nlohmann_dump, "vimo::json::write (stream) / nlohmann dump", 0},
    {serializer_out_records, nlohmann_dump, "SerializerOut / nlohmann dump", 3.0},
    {serializer_out_records, nlohmann_records_dump, "SerializerOut / records to nlohmann + dump",
     0},
    {serializer_in_records, nlohmann_parse_stream, "SerializerIn / nlohmann parse (stream)", 0},
    {dom_parse, nlohmann_parse_stream, "dom::parse / nlohmann parse (stream)", 0},
    {dom_write, nlohmann_dump, "dom::to_string / nlohmann dump", 0},
};

/// Thread CPU seconds per call of `run`, over at least 50 ms.
double seconds_per_call(void (*run)()) {
  // Thread CPU time leaves out the time spent preempted or waiting, so other load on the machine
  // disturbs the figures less than it would wall time.
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  const double start = now();
  int calls = 0;
  // The call comes before the check, so calls is at least 1 in the division. Calls of 12 ms end at
  // 12, 24, 36, 48 and 60 ms, so five are averaged; a call of 80 ms runs once.
  do {
    run();
    ++calls;
  } while (now() - start < 0.05);
  return (now() - start) / calls;
}

/// Runs each pair in `rounds` rounds, ours and the peer back to back (the
/// order alternating), and prints ours over peer per round.
int side_by_side(int rounds) {
  // Asking for the size also builds the document, before any timing starts.
  std::cout << "document: " << document_text().size() << " bytes; " << rounds
            << " rounds; thread CPU time; ours / peer: min / median / max\n";
  for (const Pair& pair : pairs) {
    pair.ours();  // warm-up, and the static trees are built
    pair.peer();
    std::vector<double> ratios, ours, peer;
    for (int round = 0; round < rounds; ++round) {
      double o, p;
      // Changing who goes first keeps a steady drift, such as a clock slowing down, from always
      // hitting the same side.
      if (round % 2 == 0) {
        o = seconds_per_call(pair.ours);
        p = seconds_per_call(pair.peer);
      } else {
        p = seconds_per_call(pair.peer);
        o = seconds_per_call(pair.ours);
      }
      ours.push_back(o);
      peer.push_back(p);
      // Divided within the round, so a slow spell covering both sides largely cancels out. The
      // median ratio can therefore differ from the ratio of the two medians printed beside it.
      ratios.push_back(o / p);
    }
    // Takes a copy, since it sorts. An even count averages the two middle values: 1.1, 1.2, 1.4
    // and 1.9 give 1.3.
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    // Once sorted, the first ratio is the minimum and the last the maximum.
    std::sort(ratios.begin(), ratios.end());
    char line[256];
    std::snprintf(line, sizeof line, "%-46s %5.2f / %5.2f / %5.2f  (%.2f ms / %.2f ms)", pair.label,
                  ratios.front(), median(ratios), ratios.back(), median(ours) * 1e3,
                  median(peer) * 1e3);
    std::cout << line;
    if (pair.goal > 0)
      std::cout << "  goal " << pair.goal
                << "x: " << (median(ratios) <= pair.goal ? "met" : "missed");
    std::cout << "\n";
  }
  // A missed goal shows only in the printed text; the exit status stays 0.
  return 0;
}

/// Resident bytes of the process now.
double resident_bytes() {
  // The first two fields of statm are the total and the resident size, both in pages; 1,000
  // resident pages of 4,096 bytes make 4,096,000 bytes.
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

/// Memory a parsed tree holds, for the texts that cost the most: long runs
/// of tiny values, as many as a document may hold (the value limit), or as
/// fit under the byte limit.
int memory() {
  // Keeps the texts a little below the byte limit, so that the parser's own limits do not reject
  // them.
  const std::size_t size = vimo::serialization::limits::json_document_bytes - 16;
  const std::size_t values = vimo::serialization::limits::json_elements;
  // An array of `item`s, each `per_item` values, up to either limit.
  auto repeated = [size, values](const std::string& item, std::size_t per_item) {
    std::string text = "[";
    // n is the number of values once the next item is added, and its initial 1 is the outer array.
    // With a limit of 10 and two values per item it runs 3, 5, 7, 9: four items, nine values.
    for (std::size_t n = 1 + per_item; text.size() + item.size() + 2 < size && n <= values;
         n += per_item)
      text += item + ",";
    // Overwrites the last comma, so "[0,0," becomes "[0,0]".
    text.back() = ']';
    return text;
  };
  const std::pair<const char*, std::string> shapes[] = {
      {"white space", std::string(size - 1, ' ') + "1"},
      {"[0,0,...]", repeated("0", 1)},
      {"[{},{},...]", repeated("{}", 1)},
      {"[[],[],...]", repeated("[]", 1)},
      {"[\"\",\"\",...]", repeated("\"\"", 1)},
      {"[{\"a\":0},...]", repeated("{\"a\":0}", 2)},
  };
  std::cout << "resident bytes per byte of text and MiB of the tree, of texts up to " << size
            << " bytes and " << values << " values, each parsed in a fresh process\n";
  std::cout.flush();
  // Each tree in a process of its own: freed memory stays resident.
  auto measure = [](const std::string& text, int parser) {
    const pid_t child = fork();
    if (child == 0) {
      // Taken after the fork, so the pages inherited from the parent, the texts among them, are
      // subtracted.
      const double before = resident_bytes();
      double after = 0;
      if (parser == 0) {
        std::istringstream in(text);
        boost::any tree = vimo::json::read(in);
        // Read while the tree is still in scope; after the block its memory could already be given
        // back.
        after = resident_bytes();
      } else if (parser == 1) {
        auto tree = vimo::json::dom::parse(text);
        after = resident_bytes();
      } else {
        nlohmann::json tree = nlohmann::json::parse(text);
        after = resident_bytes();
      }
      std::printf(" %5.1f %5.0f", (after - before) / double(text.size()),
                  (after - before) / double(1 << 20));
      // _exit does not flush stdio, so without this the child's two columns would be lost.
      std::fflush(stdout);
      _exit(0);
    }
    // Waiting keeps the columns in order and lets only one child run at a time.
    waitpid(child, nullptr, 0);
  };
  std::printf("  %-16s %9s %11s %11s %11s\n", "text", "bytes", "vimo", "dom", "nlohmann");
  for (const auto& [name, text] : shapes) {
    std::printf("  %-16s %9zu", name, text.size());
    // The child gets a copy of any unflushed output and would print it again with its own flush,
    // so the buffer must be empty before each fork.
    std::fflush(stdout);
    // The numbers select the branch in measure and must follow the column order of the heading:
    // vimo, dom, nlohmann.
    for (int parser = 0; parser < 3; ++parser) measure(text, parser);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The bench's own modes match only as the sole option; any other command line goes on to the
  // benchmark library.
  if (argc == 2 && std::strcmp(argv[1], "--memory") == 0) return memory();
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    std::ofstream(argv[2], std::ios::binary) << document_text();
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) return side_by_side(std::atoi(argv[2]));
  for (const Operation& operation : operations) {
    benchmark::RegisterBenchmark(operation.name, [run = operation.run](benchmark::State& state) {
      for (auto _ : state) run();
      // Counts the document's size for each operation, writers included, so all throughput figures
      // share one base.
      state.SetBytesProcessed(std::int64_t(state.iterations()) * document_text().size());
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  // A mistyped option ends the run here, before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
