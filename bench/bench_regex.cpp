// Search throughput of the regular-expression engines over a 50 MB text,
// side by side with PCRE2 (8-bit library, interpreter, no JIT) and
// std::regex, the UTF-16 engine on text with characters beyond U+FFFF
// beside PCRE2 in UTF mode, and the 50 MB deep-loop and runaway-backtracking
// cases.
//
// The step budget: the steps per character that the passes over these
// texts take, against what the budget allows; how long a pathological
// pattern over 10 MB runs before the budget gives it up, against PCRE2
// with its default match limit on the same text (the ratio); and how soon
// after Cancel such a search stops.
//
// Every engine walks all matches of a pattern through the text, as the
// replace loop does (after an empty match one character further). std::regex
// gets a smaller slice of the text, because it is too slow for 50 MB (and
// recurses per character in some loops); its throughput is scaled from that.
//
// Run from a Release build: build-release/bench_regex [megabytes]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/regex/KOBRegExprA.h"
#include "foundation/regex/KOBRegExprStopCheck.h"
#include "foundation/regex/KOBRegExprW.h"

#ifdef VANTREL_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Words of English-like text with a few rarer words that the patterns look for.
std::string MakeText(size_t bytes) {
  static const char* kWords[] = {
      "the", "of", "and", "to", "in", "is", "was", "for", "that", "with", "as", "on", "by", "at",
      "from", "this", "be", "are", "or", "an", "which", "were", "also", "has", "its", "their",
      "running", "walking", "reading", "writing", "letter", "little", "coffee", "summer", "village",
      "street", "between", "number", "people", "station", "morning", "evening", "history", "market",
      "Vantrel", "converter", "encoding", "files", "2024", "1999", "north", "south", "east", "west"};
  const size_t nWords = sizeof(kWords) / sizeof(kWords[0]);
  std::mt19937 rng(42);
  std::string s;
  s.reserve(bytes + 64);
  size_t sentence = 0;
  while (s.size() < bytes) {
    const char* w = kWords[rng() % nWords];
    if (sentence == 0 && w[0] >= 'a' && w[0] <= 'z') {
      s += char(w[0] - 32);
      s += w + 1;
    } else {
      s += w;
    }
    if (++sentence > 8 + rng() % 10) {
      s += (rng() % 4 == 0) ? ".\n" : ". ";
      sentence = 0;
    } else {
      s += ' ';
    }
  }
  s.resize(bytes);
  return s;
}

struct Result {
  double seconds = 0;  // best of the runs
  size_t matches = 0;
  size_t bytes = 0;
  double MBps() const { return seconds > 0 ? double(bytes) / 1e6 / seconds : 0; }
};

Result Time(size_t bytes, int runs, const std::function<size_t()>& fn) {
  Result r;
  r.bytes = bytes;
  r.seconds = 1e100;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    r.matches = fn();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    r.seconds = std::min(r.seconds, s);
  }
  return r;
}

template <class E>
size_t CountOurs(E& e, const typename E::String& text) {
  size_t n = 0;
  bool found = e.Exec(text);
  while (found) {
    ++n;
    found = e.ExecAgain();
  }
  return n;
}

#ifdef VANTREL_HAVE_PCRE2
size_t CountPcre(const std::string& pattern, const std::string& text, uint32_t options = 0) {
  int err = 0;
  PCRE2_SIZE errOff = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), options, &err,
                                 &errOff, nullptr);
  if (!re) return 0;
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  size_t n = 0;
  PCRE2_SIZE offset = 0;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  while (offset <= text.size()) {
    // The text is valid: no check of the whole of it at every match.
    const uint32_t matchOptions = (options & PCRE2_UTF) ? PCRE2_NO_UTF_CHECK : 0;
    const int rc = pcre2_match(re, subject, text.size(), offset, matchOptions, md, nullptr);
    if (rc < 0) break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    ++n;
    offset = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
  }
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  return n;
}
#endif

#ifdef VANTREL_HAVE_PCRE2
// One search with PCRE2's defaults (match limit 10,000,000): its result
// code (PCRE2_ERROR_MATCHLIMIT when the limit gave it up).
int SearchPcreOnce(const std::string& pattern, const std::string& text) {
  int err = 0;
  PCRE2_SIZE errOff = 0;
  pcre2_code* re =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), 0, &err, &errOff, nullptr);
  if (!re) return err;
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  const int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md, nullptr);
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  return rc;
}
#endif

double StepsPerChar(uint64_t steps, size_t units) { return units > 0 ? double(steps) / double(units) : 0; }

size_t CountStd(const std::regex& re, const std::string& text) {
  size_t n = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mb = argc > 1 ? size_t(std::atoi(argv[1])) : 50;
  const size_t bytes = mb << 20;
  const size_t stdBytes = std::min<size_t>(bytes, 4u << 20);
  const int runs = 3;
  std::printf("Text: %zu MB of English-like words (std::regex: first %zu MB, scaled)\n\n", mb, stdBytes >> 20);
  const std::string text = MakeText(bytes);
  const std::string stdText = text.substr(0, stdBytes);
  const std::u16string wide(text.begin(), text.end());
  const std::u16string& wide16 = wide;

  struct Pattern {
    const char* kind;
    const char* ours;
    const char* pcre;
  };
  const Pattern patterns[] = {
      {"literal", "Vantrel", "Vantrel"},
      {"class loop", "[a-z]+ing", "[a-z]+ing"},
      {"alternation", "north|south|east|west", "north|south|east|west"},
      {"back reference", "([a-z])\\1", "([a-z])\\1"},
  };

  // The most steps per character of any pass over a real text below.
  double mostSteps = 0;
  std::printf("%-15s %12s %12s %12s %12s %9s %9s %9s  %s\n", "pattern", "TRegExprA", "TRegExprW", "PCRE2",
              "std::regex", "A/PCRE2", "A/std", "steps/ch", "matches (A, PCRE2)");
  std::printf("%-15s %12s %12s %12s %12s\n", "", "MB/s", "MB/s", "MB/s", "MB/s");
  for (const Pattern& p : patterns) {
    TRegExprA a;
    a.SetPattern(p.ours);
    const Result ra = Time(bytes, runs, [&] { return CountOurs(a, text); });
    TRegExprW w;
    w.SetPattern(std::u16string(p.ours, p.ours + std::char_traits<char>::length(p.ours)));
    const Result rw = Time(bytes, runs, [&] { return CountOurs(w, wide); });
    Result rp;
#ifdef VANTREL_HAVE_PCRE2
    rp = Time(bytes, runs, [&] { return CountPcre(p.pcre, text); });
#endif
    const std::regex sre(p.pcre, std::regex::ECMAScript);
    const Result rs = Time(stdBytes, 1, [&] { return CountStd(sre, stdText); });
    const double steps = std::max(StepsPerChar(a.PassSteps(), text.size()), StepsPerChar(w.PassSteps(), wide.size()));
    mostSteps = std::max(mostSteps, steps);
    std::printf("%-15s %12.1f %12.1f %12.1f %12.1f %9.2f %9.1f %9.2f  %zu, %zu\n", p.kind, ra.MBps(), rw.MBps(),
                rp.MBps(), rs.MBps(), rp.MBps() > 0 ? ra.MBps() / rp.MBps() : 0.0,
                rs.MBps() > 0 ? ra.MBps() / rs.MBps() : 0.0, steps, ra.matches, rp.matches);
  }

  // The same words with a character beyond U+FFFF after every 8th word: the
  // UTF-16 engine takes its surrogate pair whole there. PCRE2 in UTF mode
  // runs on the same text as UTF-8.
  {
    std::string astral;
    std::u16string astralWide;
    astral.reserve(bytes + bytes / 8);
    astralWide.reserve(bytes + bytes / 8);
    int words = 0;
    for (const char c : text) {
      astral += c;
      astralWide += char16_t(c);
      if (c == ' ' && ++words % 8 == 0) {
        astral += "\xF0\x9F\x98\x80 ";
        astralWide += u"\U0001F600 ";
      }
    }
    std::printf("\nText with a character beyond U+FFFF after every 8th word (%zu MB as UTF-8):\n",
                astral.size() >> 20);
    std::printf("%-15s %12s %12s %12s %9s %9s  %s\n", "pattern", "W plain", "W astral", "PCRE2 UTF", "W/PCRE2",
                "steps/ch", "matches (W, PCRE2)");
    const Pattern wide[] = {
        {"class loop", "[a-z]+ing", "[a-z]+ing"},
        {"negated class", "[^ ]+", "[^ ]+"},
        {"dot loop", "e.{2,6}s", "(?s)e.{2,6}s"},
    };
    for (const Pattern& p : wide) {
      TRegExprW w;
      w.SetPattern(std::u16string(p.ours, p.ours + std::char_traits<char>::length(p.ours)));
      const Result plain = Time(bytes, runs, [&] { return CountOurs(w, wide16); });
      const Result rw = Time(astral.size(), runs, [&] { return CountOurs(w, astralWide); });
      Result rp;
#ifdef VANTREL_HAVE_PCRE2
      rp = Time(astral.size(), runs, [&] { return CountPcre(p.pcre, astral, PCRE2_UTF); });
#endif
      const double steps = StepsPerChar(w.PassSteps(), astralWide.size());
      mostSteps = std::max(mostSteps, steps);
      std::printf("%-15s %12.1f %12.1f %12.1f %9.2f %9.2f  %zu, %zu\n", p.kind, plain.MBps(), rw.MBps(), rp.MBps(),
                  rp.MBps() > 0 ? rw.MBps() / rp.MBps() : 0.0, steps, rw.matches, rp.matches);
    }
  }

  std::printf("\nDeep loops and runaway backtracking (TRegExprA):\n");
  {
    std::string ab;
    ab.reserve(bytes);
    while (ab.size() < bytes) ab += (ab.size() / 2) % 3 ? "ab" : "cd";
    for (const char* pattern : {"(ab|cd)*", "(ab|cd)*?$", "(?-s).*"}) {
      TRegExprA e;
      e.SetPattern(pattern);
      const auto t0 = Clock::now();
      const bool found = e.Exec(ab);
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      const double steps = StepsPerChar(e.PassSteps(), ab.size());
      mostSteps = std::max(mostSteps, steps);
      std::printf("  %-12s over %zu MB: %s, length %d, %.2f s, %.2f steps/ch, %s\n", pattern, mb,
                  found ? "match" : "no match", e.GroupLength(0), s, steps,
                  e.Valid() ? "no error" : e.ErrorMessage().c_str());
    }
    const std::string runaway = std::string(30, 'a') + "!";
    TRegExprA e;
    e.SetPattern("(a+)+$");
    const auto t0 = Clock::now();
    const bool found = e.Exec(runaway);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("  %-12s on 30 a + '!': %s in %.3f s (%s)\n", "(a+)+$", found ? "match" : "stopped", s,
                e.ErrorMessage().c_str());
  }

  std::printf("\nStep budget: %llu steps + %llu per character of the text\n",
              static_cast<unsigned long long>(kRegExprStepBudgetBase),
              static_cast<unsigned long long>(kRegExprStepBudgetPerChar));
  std::printf("  most steps per character over the texts above: %.2f (%s)\n", mostSteps,
              mostSteps < double(kRegExprStepBudgetPerChar) ? "within the budget" : "OVER THE BUDGET");

  // A pathological pattern over 10 MB: every 'a' is a choice of "a" or
  // "aa", and '[^a]' never matches, so the tries are countless.
  {
    const char* pattern = "(a|aa)*[^a]";
    const std::string as(size_t(10) << 20, 'a');
    TRegExprA e;
    e.SetPattern(pattern);
    auto t0 = Clock::now();
    const bool found = e.Exec(as);
    const double ours = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("  %s over 10 MB of 'a': TRegExprA %s after %.2f s (%llu steps, %s)\n", pattern,
                found ? "matched" : "stopped", ours, static_cast<unsigned long long>(e.PassSteps()),
                e.ErrorMessage().c_str());
#ifdef VANTREL_HAVE_PCRE2
    t0 = Clock::now();
    const int rc = SearchPcreOnce(pattern, as);
    const double pcre = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("  %s over 10 MB of 'a': PCRE2 (default match limit) %s after %.2f s (rc %d)\n", pattern,
                rc == PCRE2_ERROR_MATCHLIMIT ? "stopped" : "ended", pcre, rc);
    std::printf("  time to give up, TRegExprA / PCRE2: %.2f\n", pcre > 0 ? ours / pcre : 0.0);
#endif

    // Cancel from another thread while the same search runs.
    std::atomic<bool> cancel{false};
    TRegExprStopCheck check([&cancel] { return cancel.load(std::memory_order_relaxed); });
    Clock::time_point cancelledAt;
    std::thread user([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      cancelledAt = Clock::now();
      cancel = true;
    });
    TRegExprA c;
    c.SetPattern(pattern);
    c.Exec(as);
    const auto endedAt = Clock::now();
    user.join();
    std::printf("  the same search, cancelled after 0.3 s: stopped %.1f ms after Cancel (%s)\n",
                std::chrono::duration<double, std::milli>(endedAt - cancelledAt).count(), c.ErrorMessage().c_str());
  }
  return 0;
}
