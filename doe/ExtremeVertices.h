#pragma once
// Extreme vertices of a constrained mixture region and the conversion of a parsed model to
// pseudo-components.
#include "olib.h"
#include "oxmat.h"

#include <string>

// The extreme vertices of the mixtures whose components add up to 1 and lie within the bounds
// (Lower[i], Upper[i] of component i + 1, 0-based): one row per vertex, one column per component,
// natural units, no two rows equal (sum of absolute differences at least 1e-7). Found by the
// design generator with every component in turn as the dependent one, at most 1000 new vertices
// each. Empty when no mixture satisfies the bounds (for example when the lower bounds add up to
// more than 1) or when the bounds do not describe 1..20 components.
void ComputeExtremeVertices(const TDataVector &Lower, const TDataVector &Upper, TDataMatrix &Result);

// The fields of a parsed model (named by their model-text keys) that the pseudo-component
// conversion reads and writes. Vectors that carry variables are 1-based (index 0 unused).
struct TPseudoComponentModel {
  std::string Coded;              // "coded": "4" is the coding "pseudo"
  double Mixture = MissingValue;  // "mixture": the mixture total, MissingValue when absent
  int NVars = 0;                  // "nvars"
  TMaskVector MixVars;            // "mixvars": 1 for a mixture component
  TDataVector Lower;              // "lvar"
  TDataVector Nominal;            // "var"
  TDataVector Upper;              // "uvar"
  TStringsVector Names;           // "varname"
  TDataMatrix Vertices;           // "vertices": row r = component r of the mixture list, column v =
                                  // vertex v; empty when the model gives none
};

// Rewrites the mixture components of a "pseudo"-coded model as pseudo-components on [0, 1] adding
// up to 1: the vertex matrix of the components (computed from their bounds with the model's
// mixture total when the model gives none), then for every component bounds [0, 1], nominal 0,
// name "ps_" + name, and the mixture total 1. Nothing happens (true) unless the coding is "pseudo"
// and the mixture total is given.
// Pseudo-components need a constrained region with exactly as many vertices as components (the
// vertex matrix is square): otherwise, and when the model has no mixture components or its
// vectors do not reach every component, the model is left unchanged and false comes back with
// the reason in Message.
bool ConvertModelToPseudoComponents(TPseudoComponentModel &Model, std::string &Message);

// The same conversion on a parsed model record (the model parser's pseudo-component step): reads
// and rewrites Coded, Mixture, NVars, MixtureFlags, LVars, Vars, UVars, VarNames and Vertices.
bool ConvertModelToPseudoComponents(Tinput_structure &Model, std::string &Message);
