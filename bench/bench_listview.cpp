// The report list at a million rows of two text cells (10 to 20 bytes) and
// one integer cell: filling between BeginUpdate and EndUpdate, a stable sort
// by the text and by the integer column, a filter with one "contains" entry,
// the memory per row after filling and one text sort, and the view shown
// off-screen scrolling to the last row and repainting. The peer is a plain
// std::vector of the same three cells handled with the standard library in
// the same run.
// Run from a Release build: QT_QPA_PLATFORM=offscreen build-release/bench_listview
#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "components/lists/VirtualListView.h"

namespace {

constexpr int kRows = 1000000;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Resident size of the process in bytes.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

struct PlainRow {
  std::string A, B;
  int64_t N;
};

std::string RandomText(std::mt19937& ARng) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
  std::uniform_int_distribution<int> len(10, 20), ch(0, sizeof kChars - 2);
  std::string s(len(ARng), ' ');
  for (char& c : s) c = kChars[ch(ARng)];
  return s;
}

void Line(const char* AWhat, double ASeconds, double APeer, double AGoal) {
  std::printf("%-44s %8.3f s  peer %8.3f s  ratio %6.2f  goal %.2f s  %s\n", AWhat, ASeconds, APeer,
              APeer > 0 ? ASeconds / APeer : 0.0, AGoal, ASeconds <= AGoal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  std::mt19937 rng(42);
  std::vector<std::string> texts;
  texts.reserve(2 * kRows);
  for (int i = 0; i < 2 * kRows; ++i) texts.push_back(RandomText(rng));
  std::vector<int64_t> numbers(kRows);
  for (int64_t& n : numbers) n = std::uniform_int_distribution<int64_t>(0, 5000000000LL)(rng);

  // ---- Peer: the same cells in a plain vector.
  std::vector<PlainRow> plain;
  auto t0 = Clock::now();
  for (int i = 0; i < kRows; ++i) plain.push_back({texts[2 * i], texts[2 * i + 1], numbers[i]});
  const double peerFill = Seconds(t0, Clock::now());
  t0 = Clock::now();
  std::stable_sort(plain.begin(), plain.end(), [](const PlainRow& a, const PlainRow& b) { return a.A < b.A; });
  const double peerSortText = Seconds(t0, Clock::now());
  t0 = Clock::now();
  std::stable_sort(plain.begin(), plain.end(), [](const PlainRow& a, const PlainRow& b) { return a.N < b.N; });
  const double peerSortInt = Seconds(t0, Clock::now());
  t0 = Clock::now();
  std::vector<int32_t> plainVisible;
  for (int i = 0; i < kRows; ++i)
    if (plain[i].A.find("ab") != std::string::npos) plainVisible.push_back(i);
  const double peerFilter = Seconds(t0, Clock::now());
  std::vector<PlainRow>().swap(plain);

  // ---- The list.
  const long rssBefore = ResidentBytes();
  TVirtualListView view;
  TVirtualListModel* model = view.Model();
  model->AddColumn(vlvColCustomStr, 0, "Text 1", 150, 0);
  model->AddColumn(vlvColCustomStr, 1, "Text 2", 150, 1);
  model->AddColumn(vlvColCustomInt, 0, "Number", 100, 2, taRightJustify);

  t0 = Clock::now();
  model->BeginUpdate();
  for (int i = 0; i < kRows; ++i)
    model->AddItem(i, false, TInt64Array{numbers[i]}, TStrArray{texts[2 * i], texts[2 * i + 1]});
  model->EndUpdate();
  const double fill = Seconds(t0, Clock::now());

  t0 = Clock::now();
  model->SortAscending(vlvColCustomStr, 0);
  const double sortText = Seconds(t0, Clock::now());
  const long rssAfter = ResidentBytes();

  t0 = Clock::now();
  model->SortAscending(vlvColCustomInt, 0);
  const double sortInt = Seconds(t0, Clock::now());

  model->AddFilter({1, 0, "ab", 0, 2, 0, 0});
  model->SetFilterOn(true);
  t0 = Clock::now();
  model->ApplyFilter();
  const double filter = Seconds(t0, Clock::now());
  const int visible = model->rowCount();
  model->SetFilterOn(false);

  view.resize(600, 400);
  view.show();
  QApplication::processEvents();
  view.viewport()->repaint();
  t0 = Clock::now();
  view.scrollToBottom();
  view.viewport()->repaint();
  const double scroll = Seconds(t0, Clock::now());
  const bool atEnd = view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum();

  std::printf("bench_listview: %d rows, two text cells of 10-20 bytes, one integer cell\n", kRows);
  Line("fill with AddItem (BeginUpdate/EndUpdate)", fill, peerFill, 1.0);
  Line("stable sort by the text column", sortText, peerSortText, 1.5);
  Line("stable sort by the integer column", sortInt, peerSortInt, 0.5);
  Line("ApplyFilter, one \"contains\" entry", filter, peerFilter, 0.3);
  std::printf("%-44s %8d rows shown (peer %zu)\n", "  rows passing the filter", visible, plainVisible.size());
  const double perRow = double(rssAfter - rssBefore) / kRows;
  std::printf("%-44s %8.1f bytes  peer struct %zu bytes + heap  goal 350  %s\n",
              "memory per row after filling and a text sort", perRow, sizeof(PlainRow),
              perRow <= 350 ? "met" : "MISSED");
  std::printf("%-44s %8.1f ms  goal 50 ms  %s%s\n", "view: scroll to the last row and repaint", scroll * 1000,
              scroll <= 0.05 ? "met" : "MISSED", atEnd ? "" : "  (did not reach the end)");
  std::printf("  row record %zu bytes\n", sizeof(TVirtualListViewItem));
  return 0;
}
