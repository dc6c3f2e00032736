// Reads a large CSV file into the engine's table and writes it back
// (LoadFile, table mode, plain text, SaveFile), against Python's csv reader
// and writer on the same file in the same run (and miller's "cat" when it is
// installed). Prints the times, the ratio to Python, whether both wrote the
// same bytes (so the same records), and the engine's peak memory against
// the file's size.
//
// bench_csv [records] [folder]   (default 1,000,000 records of 10 fields)
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "bench/BenchUtils.h"
#include "textengine/engine/KOBMorphexObjects.h"

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  const std::string src = dir + "/bench_csv_src.csv", ours = dir + "/bench_csv_ours.csv",
                    py = dir + "/bench_csv_py.csv", mlr = dir + "/bench_csv_mlr.csv";
  {
    // A tenth of the fields hold a separator, a doubled quote or a line
    // break, and are quoted.
    std::ofstream out(src, std::ios::binary);
    std::mt19937 rng(1);
    std::string line;
    for (long r = 0; r < records; ++r) {
      line.clear();
      for (int f = 0; f < 10; ++f) {
        if (f) line += ',';
        if (rng() % 10 == 0) {
          static const char* quoted[] = {"\"a,b value\"", "\"say \"\"hi\"\" there\"", "\"two\nlines of text\""};
          line += quoted[rng() % 3];
        } else {
          line += "field" + std::to_string(rng() % 100000000);
        }
      }
      line += "\r\n";
      out << line;
    }
  }
  const int64_t size = bench::FileSize(src);
  std::printf("file: %.1f MB, %ld records of 10 fields (the machine is shared with other builds: times vary)\n",
              size / 1e6, records);

  const auto t0 = bench::Clock::now();
  TFileProcessStatus status;
  bench::Clock::time_point t[4];
  {
    TMorphexObj engine;
    engine.CSVSeparatorFieldsRead = engine.CSVSeparatorFieldsWrite = ",";
    engine.LoadFile(src);
    t[0] = bench::Clock::now();
    engine.SetMode(tmCSV);
    t[1] = bench::Clock::now();
    engine.SetMode(tmPlainText);
    t[2] = bench::Clock::now();
    status = engine.SaveFile(ours);
    t[3] = bench::Clock::now();
  }
  const double engineSeconds = bench::Seconds(t0, bench::Clock::now());
  std::printf("engine steps: load %.2f s, to table %.2f s, back to text %.2f s, save %.2f s, free %.2f s\n",
              bench::Seconds(t0, t[0]), bench::Seconds(t[0], t[1]), bench::Seconds(t[1], t[2]),
              bench::Seconds(t[2], t[3]), engineSeconds - bench::Seconds(t0, t[3]));
  const int64_t peak = bench::PeakBytesSelf();

  const std::string script =
      "import csv,sys\n"
      "with open(sys.argv[1], newline='') as i, open(sys.argv[2], 'w', newline='') as o:\n"
      "    csv.writer(o).writerows(csv.reader(i))\n";
  const bench::Step python = bench::Spawn({"python3", "-c", script, src, py});
  std::printf("engine (table and back): %.2f s, status %d, peak %.0f MB = %.2f x file\n", engineSeconds, status,
              peak / 1e6, static_cast<double>(peak) / static_cast<double>(size));
  if (python.ok)
    std::printf("python csv: %.2f s; ratio engine/python %.2f; same bytes as python: %s\n", python.seconds,
                engineSeconds / python.seconds, bench::SameBytes(ours, py) ? "yes" : "NO");
  else
    std::printf("python csv: not available\n");
  const bench::Step miller = bench::Spawn({"sh", "-c", "command -v mlr >/dev/null"});
  if (miller.ok) {
    const bench::Step m = bench::Spawn({"mlr", "--csv", "--implicit-csv-header", "--headerless-csv-output", "cat",
                                        src});
    std::printf("mlr --csv cat: %.2f s; ratio engine/mlr %.2f\n", m.seconds, engineSeconds / m.seconds);
  } else {
    std::printf("mlr: not installed\n");
  }
  std::remove(src.c_str());
  std::remove(ours.c_str());
  std::remove(py.c_str());
  return 0;
}
