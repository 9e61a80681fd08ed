#include "FractionalDesigns.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace {

// The catalogue of two-level fractions: generator text and, where it is written out, the defining
// relation (texts as the design window shows them; the spacing of the generator texts and the
// letter order of two words of 2^(8-3) are kept as they have always been shown). The generated
// columns are read from the generator text, so arithmetic and text cannot disagree.
struct TFractionEntry {
  int k;
  int p;
  const char *Generators;
  const char *Relation; // nullptr: built by the order rule
};

constexpr TFractionEntry Catalogue[] = {
    {3, 1, "C=AB", "I+ABC"},
    {4, 1, "D=ABC", "I+ABCD"},
    {5, 1, "E=ABCD", "I+ABCDE"},
    {5, 2, "D = AB; E = AC", "I+ABD+ACE+BCDE"},
    {6, 1, "F=ABCDE", "I+ABCDEF"},
    {6, 2, "E = ABC; F = BCD", "I+ABCE+ADEF+BCDF"},
    {6, 3, "D = AB; E = AC;F = BC", "I+ABD+ACE+BCF+DEF+ABEF+ACDF+BCDE"},
    {7, 1, "G = ABCDEF", "I+ABCDEFG"},
    {7, 2, "F = ABCD; G = ABDE", "I+CEFG+ABCDF+ABDEG"},
    {7, 3, "E = ABC; F = BCD; G = ACD", "I+ABCE+ABFG+ACDG+ADEF+BCDF+BDEG+CEFG"},
    {7, 4, "D = AB; E = AC; F = BC; G = ABC",
     "I+ABD+ACE+AFG+BCF+BEG+CDG+DEF+ABCG+ABEF+ACDF+ADEG+BCDE+BDFG+CEFG+ABCDEFG"},
    {8, 1, "H = ABCDEFG", "I+ABCDEFGH"},
    {8, 2, "G = ABCD; H = ABEF", "I+ABCDG+ABEFH+CDEFGH"},
    {8, 3, "F = ABC; G = ABD; H = BCDE", "I+ABCF+ABDG+CDFG+BCDEH+ADEFH+ACGEH+BFGEH"},
    {8, 4, "E = BCD; F = ACD; G = ABC; H = ABD",
     "I+ABCG+ABDH+ABEF+ACDF+ACEH+ADEG+AFGH+BCDE+BCFH+BDFG+BEGH+CDGH+CEFG+DEFH+ABCDEFGH"},
    {9, 2, "H = ACDFG;J = BCEFG", "I+ACDFGH+BCEFGJ+ABDEHJ"},
    {9, 3, "G = ABCD;H = ACEF; J = CDEF", "I+ABCDG+ACEFH+CDEFJ+BDEFGH+ABEFGJ+ADHJ+BCGHJ"},
    {9, 4, "F = BCDE; G= ACDE; H = ABDE; J= ABCE",
     "I+BCDEF+ACDEG+ABDEH+ABCEJ+ABFG+ACFH+ADFJ+BCGH+BDGJ+CDHJ+DEFGH+CEFGJ+BEFHJ+AEGHJ+ABCDFGHJ"},
    {9, 5, "E = ABC; F = BCD; G = ACD; H = ABD; J = ABCD", nullptr},
    {10, 3, "H = ABCG; J= BCDE; K = ACDF", "I+ABCGH+BCDEJ+ACDFK+ADEGHJ+BDFGHK+ABEFJK+CEFGHJK"},
    {10, 4, "G = BCDF; H= ACDF; J = ABDE; K = ABCE",
     "I+BCDFG+ACDFH+ABDEJ+ABCEK+ABGH+ACEFGJ+ADEFGK+BCEFHJ+BDEFHK+CDJK+DEGHJ+CEGHK+BFGJK+AFHJK+ABCDGHJK"},
    {10, 5, "F = ABCD; G= ABCE; H = ABDE; J= ACDE; K = BCDE", nullptr},
    {10, 6, "E = ABC; F = BCD; G = ACD; H = ABD;J = ABCD; K = AB", nullptr},
    {11, 4, "H = ABCG; J= BCDE; K = ACDF;L= ABCDEFG",
     "I+ABCGH+BCDEJ+ACDFK+ABCDEFGL+ADEGHJ+BDFGHK+DEFHL+ABEFJK+AFGJL+BEGKL+CEFGHJK+BCFHJL+ACEHKL+CDGJKL+ABDHJKL"},
    {11, 5, "G = CDE; H = ABCD; J = ABF; K = BDEF; L = ADEF", nullptr},
    {11, 6, "F = ABC;G = BCD; H = CDE; J = ACD; K = ADE; L = BDE", nullptr},
    {11, 7, "E = ABC;F = BCD;G = ACD;H = ABD;J = ABCD;K= AB;L=AC", nullptr},
    {12, 8, "E = ABC;F=ABD;G=ACD;H=BCD;J=ABCD;K=AB;L=AC;M=AD", nullptr},
    {13, 9, "E=ABC;F=ABD;G=ACD;H=BCD;J=ABCD;K=AB;L=AC;M=AD;N=BC", nullptr},
    {14, 10, "E=ABC;F=ABD;G=ACD;H=BCD;J=ABCD;K=AB;L=AC;M=AD;N=BC;O=BD", nullptr},
    {15, 11, "E=ABC;F=ABD;G=ACD;H=BCD;J=ABCD;K=AB;L=AC;M=AD;N=BC;O=BD;P=CD", nullptr},
};

const TFractionEntry *FindEntry(int k, int p) {
  for (const TFractionEntry &e : Catalogue)
    if (e.k == k && e.p == p) return &e;
  return nullptr;
}

// Factor number (from 1) of a letter; 0 for any other character.
int FactorOfLetter(char c) {
  const size_t pos = FactorLetters.find(c);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

// "D = AB; E = AC" -> {4: 1 2}, {5: 1 3}.
std::vector<TGeneratedColumn> ParseGenerators(std::string_view text) {
  std::vector<TGeneratedColumn> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    const size_t eq = part.find('=');
    TGeneratedColumn g;
    for (size_t i = 0; i < eq; ++i)
      if (int f = FactorOfLetter(part[i])) g.Column = f;
    for (size_t i = eq + 1; i < part.size(); ++i)
      if (int f = FactorOfLetter(part[i])) g.Factors.push_back(f);
    std::sort(g.Factors.begin(), g.Factors.end());
    out.push_back(std::move(g));
    start = end + 1;
  }
  return out;
}

// A word as a bit set of factors (bit f - 1 = factor f) and back.
std::string WordText(uint32_t bits) {
  std::string w;
  for (size_t f = 0; f < FactorLetters.size(); ++f)
    if (bits & (1u << f)) w += FactorLetters[f];
  return w;
}

std::string RelationByOrderRule(const std::vector<TGeneratedColumn> &gens) {
  std::vector<uint32_t> words;
  for (const TGeneratedColumn &g : gens) {
    uint32_t w = 1u << (g.Column - 1);
    for (int f : g.Factors) w ^= 1u << (f - 1);
    words.push_back(w);
  }
  const int p = static_cast<int>(words.size());
  std::string relation = "I";
  // Combinations of `size` generators in lexicographic order of their positions.
  for (int size = 1; size <= p; ++size) {
    std::vector<int> pick(size);
    for (int i = 0; i < size; ++i) pick[i] = i;
    while (true) {
      uint32_t product = 0;
      for (int i : pick) product ^= words[i];
      relation += '+';
      relation += WordText(product);
      int i = size - 1;
      while (i >= 0 && pick[i] == p - size + i) --i;
      if (i < 0) break;
      ++pick[i];
      for (int j = i + 1; j < size; ++j) pick[j] = pick[j - 1] + 1;
    }
  }
  return relation;
}

// Product of a word with an effect: the letters that occur an odd number of times, in order of
// character code.
std::string ReducedProduct(const std::string &effect, std::string_view word) {
  std::string s = effect;
  s.append(word);
  std::sort(s.begin(), s.end());
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t j = i;
    while (j < s.size() && s[j] == s[i]) ++j;
    if ((j - i) % 2 == 1) out += s[i];
    i = j;
  }
  return out;
}

void SplitWords(const std::string &chain, std::unordered_set<std::string> &into) {
  size_t start = 0;
  while (true) {
    const size_t end = chain.find('+', start);
    into.insert(chain.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

std::string Spaced(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '+')
      out += " + ";
    else
      out += c;
  }
  return out;
}

} // namespace

const std::vector<TGeneratedColumn> &FractionGenerators(int k, int p) {
  static const std::vector<std::vector<TGeneratedColumn>> parsed = [] {
    std::vector<std::vector<TGeneratedColumn>> v;
    for (const TFractionEntry &e : Catalogue) v.push_back(ParseGenerators(e.Generators));
    return v;
  }();
  static const std::vector<TGeneratedColumn> none;
  const TFractionEntry *e = FindEntry(k, p);
  return e ? parsed[static_cast<size_t>(e - Catalogue)] : none;
}

std::string FractionGeneratorText(int k, int p) {
  const TFractionEntry *e = FindEntry(k, p);
  return e ? e->Generators : "";
}

std::string DefiningRelation(int k, int p) {
  const TFractionEntry *e = FindEntry(k, p);
  if (!e) return "";
  if (e->Relation) return e->Relation;
  return RelationByOrderRule(FractionGenerators(k, p));
}

std::vector<int> FractionChoices(int k) {
  switch (k) {
  case 3:
  case 4: return {0, 1};
  case 5: return {0, 1, 2};
  case 6: return {0, 1, 2, 3};
  case 7: return {0, 1, 2, 3, 4};
  case 8: return {0, 2, 3, 4};
  case 9: return {0, 2, 3, 4, 5};
  case 10: return {0, 3, 4, 5, 6};
  case 11: return {0, 4, 5, 6, 7};
  case 12: return {0, 8};
  case 13: return {0, 9};
  case 14: return {0, 10};
  case 15: return {0, 11};
  default: return {0};
  }
}

std::string AliasChain(int Limit, const std::string &Relation, const std::string &Effect) {
  // The words after the leading I; the first (empty) word is the identity.
  const std::string tail = Relation.empty() ? std::string() : Relation.substr(1);
  std::vector<std::string> kept;
  size_t start = 0;
  while (true) {
    const size_t end = tail.find('+', start);
    const std::string_view word = std::string_view(tail).substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string alias = ReducedProduct(Effect, word);
    if (static_cast<int>(alias.size()) < Limit) kept.push_back(std::move(alias));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::stable_sort(kept.begin(), kept.end(), [](const std::string &a, const std::string &b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::string chain;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) chain += '+';
    chain += kept[i];
  }
  return chain;
}

TStringsVector BuildAliasTable(int k, int p) {
  k = std::min(k, 15);
  const TFractionEntry *e = FindEntry(k, p);
  if (!e) return {"", ""};
  const std::string relation = DefiningRelation(k, p);
  const int limit = k > 10 ? 4 : 5;
  const std::string letters(FactorLetters.substr(0, k));

  TStringsVector list;
  std::unordered_set<std::string> listed; // every word of the chains listed so far
  for (char c : letters) {
    list.push_back(AliasChain(limit, relation, std::string(1, c)));
    SplitWords(list.back(), listed);
  }
  // Interactions of `size` factors, in lexicographic order of their letters.
  auto interactions = [&](int size) {
    std::vector<int> pick(size);
    for (int i = 0; i < size; ++i) pick[i] = i;
    while (true) {
      std::string effect;
      for (int i : pick) effect += letters[i];
      if (!listed.count(effect)) {
        std::string chain = AliasChain(limit, relation, effect);
        if (chain.empty() || chain[0] != '+') {
          SplitWords(chain, listed);
          list.push_back(std::move(chain));
        }
      }
      int i = size - 1;
      while (i >= 0 && pick[i] == k - size + i) --i;
      if (i < 0) break;
      ++pick[i];
      for (int j = i + 1; j < size; ++j) pick[j] = pick[j - 1] + 1;
    }
  };
  interactions(2);
  if (k > 3) interactions(3);
  if (k > 4 && k <= 10) interactions(4);

  list.insert(list.begin(), relation);
  for (std::string &s : list) s = Spaced(s);
  list.push_back(e->Generators);
  return list;
}

namespace {

// One row of the composite-design catalogue. Fraction -1: the fraction depends on the current one
// (k = 5, 6: a fraction above 1 becomes 0; k = 9 rotatable: 2 unless it is 2 or 3); the centre
// points then follow the resulting fraction (columns for fraction 0 and for fraction 1).
struct TCatalogueRow {
  int k;
  int Fraction;
  int CenterPoints[2];
  int CenterPoints2[2];
};

// Rotatable, not blocked (the second block is not touched: CenterPoints2 -1).
constexpr TCatalogueRow RotatableRows[] = {
    {2, 0, {5, 5}, {-1, -1}},   {3, 0, {6, 6}, {-1, -1}},   {4, 0, {7, 7}, {-1, -1}},
    {5, -1, {10, 6}, {-1, -1}}, {6, -1, {14, 9}, {-1, -1}}, {7, 1, {14, 14}, {-1, -1}},
    {8, 2, {10, 10}, {-1, -1}}, {9, -1, {10, 10}, {-1, -1}}, {10, 4, {10, 10}, {-1, -1}},
};
// Blocked (rotatable or not).
constexpr TCatalogueRow BlockedRows[] = {
    {2, 0, {3, 3}, {3, 3}}, {3, 0, {4, 4}, {2, 2}},  {4, 0, {4, 4}, {2, 2}},
    {5, -1, {8, 6}, {4, 1}}, {6, -1, {8, 8}, {6, 2}}, {7, 1, {8, 8}, {4, 4}},
    {8, 2, {8, 8}, {2, 2}}, {9, 2, {8, 8}, {6, 6}},
};

} // namespace

bool ApplyCompositeCatalogue(int k, bool Rotatable, bool Blocking, TCompositeSettings &Settings) {
  if (!Rotatable && !Blocking) return false;
  const TCatalogueRow *row = nullptr;
  if (Blocking) {
    for (const TCatalogueRow &r : BlockedRows)
      if (r.k == k) row = &r;
  } else {
    for (const TCatalogueRow &r : RotatableRows)
      if (r.k == k) row = &r;
  }
  if (!row) return false;
  int &f = Settings.Fraction;
  if (row->Fraction >= 0)
    f = row->Fraction;
  else if (k == 9)
    f = (f == 2 || f == 3) ? f : 2;
  else if (f > 1)
    f = 0;
  // The counts follow the fraction now set; both columns are equal where it is fixed. (A
  // negative fraction, which the design window never holds, keeps its counts.)
  if (f < 0) return true;
  const int column = f == 1 ? 1 : 0;
  Settings.CenterPoints = row->CenterPoints[column];
  if (row->CenterPoints2[column] >= 0) Settings.CenterPoints2 = row->CenterPoints2[column];
  return true;
}
