// Reading and writing a 1 MiB JSON document of nested records through
// vimo::json, the document model and the named-field serializers, against
// nlohmann-json alone (parse, dump, and records turned into a value and
// dumped, the output serializer's reference).
// `json_bench --dump FILE` writes the document for json_side_by_side.sh.

#include <cstdint>
#include <cstring>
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

constexpr std::size_t document_bytes = 1 << 20;

Document make_document() {
  Document document;
  std::size_t estimate = 0;
  for (int i = 0; estimate < document_bytes; ++i) {
    Item item;
    item.name = "folder/sub folder/file number " + std::to_string(i) + ".dat";
    item.size = std::int64_t(i) * 7919 * 104729;
    item.ratio = i / 7.0;
    item.shared = i % 3 == 0;
    item.tags = {"photo", "2014", "t\xc3\xa9st"};
    for (int p = 0; p < 3; ++p)
      item.parts.push_back(Part{"chunk/" + std::to_string(i) + "/" + std::to_string(p),
                                std::int64_t(p) << 20, 1u << 20});
    if (i % 2 == 0) item.note = "a note with \"quotes\" and a\nline break";
    document.items.push_back(std::move(item));
    estimate += 330;
  }
  return document;
}

const std::string& document_text() {
  static const std::string text = [] {
    Document document = make_document();
    std::ostringstream out;
    {
      ser::json::SerializerOut writer(out, false);
      document.serialize(writer);
    }
    return out.str();
  }();
  return text;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(std::int64_t(state.iterations()) * document_text().size());
}

void VimoJsonRead(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream in(document_text());
    benchmark::DoNotOptimize(vimo::json::read(in));
  }
  set_bytes(state);
}

void NlohmannParseStream(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream in(document_text());
    nlohmann::json value;
    in >> value;
    benchmark::DoNotOptimize(value);
  }
  set_bytes(state);
}

void NlohmannParseString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(document_text()));
  set_bytes(state);
}

void VimoJsonWrite(benchmark::State& state) {
  std::istringstream in(document_text());
  boost::any tree = vimo::json::read(in);
  for (auto _ : state) {
    std::ostringstream out;
    vimo::json::write(out, tree, true);
    benchmark::DoNotOptimize(out.str());
  }
  set_bytes(state);
}

void NlohmannDump(benchmark::State& state) {
  nlohmann::json value = nlohmann::json::parse(document_text());
  for (auto _ : state) benchmark::DoNotOptimize(value.dump());
  set_bytes(state);
}

void SerializerInRecords(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream in(document_text());
    ser::json::SerializerIn reader(in, false);
    Document document;
    document.serialize(reader);
    benchmark::DoNotOptimize(document.items.data());
  }
  set_bytes(state);
}

void SerializerOutRecords(benchmark::State& state) {
  Document document = make_document();
  for (auto _ : state) {
    std::ostringstream out;
    {
      ser::json::SerializerOut writer(out, false);
      document.serialize(writer);
    }
    benchmark::DoNotOptimize(out.str());
  }
  set_bytes(state);
}

// The reference of the output serializer: the same records turned into an
// nlohmann value by hand, then dumped.
nlohmann::json to_nlohmann(const Document& document) {
  nlohmann::json items = nlohmann::json::array();
  for (const Item& item : document.items) {
    nlohmann::json parts = nlohmann::json::array();
    for (const Part& part : item.parts)
      parts.push_back({{"path", part.path}, {"offset", part.offset}, {"length", part.length}});
    nlohmann::json value = {{"name", item.name},   {"size", item.size},
                            {"ratio", item.ratio}, {"shared", item.shared},
                            {"tags", item.tags},   {"parts", std::move(parts)}};
    if (item.note) value["note"] = *item.note;
    items.push_back(std::move(value));
  }
  return nlohmann::json{{"items", std::move(items)}};
}

void NlohmannRecordsDump(benchmark::State& state) {
  Document document = make_document();
  for (auto _ : state) {
    std::string text = to_nlohmann(document).dump();
    text += '\n';
    benchmark::DoNotOptimize(text);
  }
  set_bytes(state);
}

void DomParse(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream in(document_text());
    benchmark::DoNotOptimize(vimo::json::dom::parse(in));
  }
  set_bytes(state);
}

void DomWrite(benchmark::State& state) {
  auto tree = vimo::json::dom::parse(document_text());
  for (auto _ : state) benchmark::DoNotOptimize(vimo::json::dom::to_string(*tree));
  set_bytes(state);
}

BENCHMARK(VimoJsonRead)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannParseStream)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannParseString)->Unit(benchmark::kMillisecond);
BENCHMARK(VimoJsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(SerializerInRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(SerializerOutRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannRecordsDump)->Unit(benchmark::kMillisecond);
BENCHMARK(DomParse)->Unit(benchmark::kMillisecond);
BENCHMARK(DomWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    std::ofstream(argv[2], std::ios::binary) << document_text();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
