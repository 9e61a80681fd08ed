#pragma once
// Two-level fractional factorials 2^(k-p): the catalogue of generators (one table, used both as
// arithmetic by the design generator and as text for the user), the defining relations, the alias
// chains, the fractions offered per number of factors and the catalogue settings of rotatable and
// blocked composite designs.
//
// Factor i (1-based) is written as letter i of "ABCDEFGHJKLMNOP" (there is no I: I is the
// identity). A word is a set of factor letters in alphabetical order; the product of two words
// keeps the letters that occur an odd number of times (A·A = I).
#include "oxmat.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view FactorLetters = "ABCDEFGHJKLMNOP";

// One generated column: factor `Column` := the product of the coded columns `Factors` (factor
// numbers from 1, ascending).
struct TGeneratedColumn {
  int Column = 0;
  std::vector<int> Factors;
};

// The generators of the 2^(k-p) design, in the order of its generator text; empty when the
// catalogue holds no design for (k, p) (then no column is generated).
const std::vector<TGeneratedColumn> &FractionGenerators(int k, int p);

// The generator text shown to the user, e.g. "D = AB; E = AC"; empty when there is no design.
std::string FractionGeneratorText(int k, int p);

// The defining relation "I+w1+w2+..." with its 2^p - 1 words; empty when there is no design.
// Relations not written out in the catalogue are built by the order rule: the generator words in
// the order of the generator text, then the products of every two generators, then of every
// three, ..., up to all p, each size in lexicographic order of the generators' positions.
std::string DefiningRelation(int k, int p);

// The fractions offered for k factors (the items of the design window's fraction list; 0 is the
// full factorial): {0, 1} for 3 and 4, ..., {0, 11} for 15, {0} for any other k.
std::vector<int> FractionChoices(int k);

// The alias chain of `Effect` under `Relation` ("I+..."): for every word w of the relation (the
// identity first) the product Effect·w, kept when it has fewer than `Limit` letters; sorted by
// length, then alphabetically; joined by "+". A word equal to the effect gives the empty word, so
// the chain of an effect that is itself a word of the relation begins with "+".
std::string AliasChain(int Limit, const std::string &Relation, const std::string &Effect);

// The alias listing of the 2^(k-p) design (k above 15 counts as 15): entry 0 the defining
// relation, then the chains of the main effects, of the two-factor interactions, of the
// three-factor interactions (more than 3 factors) and of the four-factor interactions (5 to 10
// factors), each effect skipped when it already appears in an earlier chain or is aliased with I;
// aliases have up to 4 letters (up to 3 with more than 10 factors); "+" is written " + ". The last
// entry is the generator text. Two empty strings when the catalogue holds no such design.
TStringsVector BuildAliasTable(int k, int p);

// Fraction and centre-point counts of a composite design, as the catalogue command edits them.
struct TCompositeSettings {
  int Fraction = 0;
  int CenterPoints = 0;
  int CenterPoints2 = 0;
};

// The catalogue settings of rotatable composite designs for k variables: with Blocking (whether
// or not Rotatable is set) the fraction and both centre-point counts of the blocked table
// (k = 2..9); with Rotatable alone the fraction and the first-block centre points (k = 2..10).
// `Settings` holds the current values on entry (the current fraction decides for k = 5, 6 and 9).
// Returns false and changes nothing when no table applies.
bool ApplyCompositeCatalogue(int k, bool Rotatable, bool Blocking, TCompositeSettings &Settings);
