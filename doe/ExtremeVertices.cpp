#include "ExtremeVertices.h"

#include "DesignGenerator.h"
#include "DoeHelpers.h"
#include "SysUtils.h"

#include <algorithm>

namespace {

constexpr const char *NoComponentsMessage = "Моделът няма компоненти на смес за псевдокомпоненти.";
constexpr const char *IncompleteModelMessage = "Описанието на модела не съдържа граници и имена на всички %d променливи.";
constexpr const char *VertexCountMessage =
    "Ограничената област има %d върха при %d компонента на сместа. Псевдокомпоненти могат да се "
    "използват само когато върховете са толкова, колкото са компонентите.";
constexpr const char *TooManyVerticesMessage =
    "Ограничената област има повече от %d върха при %d компонента на сместа. Псевдокомпоненти могат да се "
    "използват само когато върховете са толкова, колкото са компонентите.";
// A model's region is searched for at most this many vertices: beyond, the count is given as
// "more than", and a parse never waits for every vertex of a large region.
constexpr int MaxCountedVertices = 100;
// The search visits components * 2^(components - 1) corners; a model parse computes the vertices
// for at most this many components (half a second at most), a larger mixture gives its own.
constexpr int MaxSearchedComponents = 16;
constexpr const char *TooManyComponentsMessage =
    "Върховете на областта се изчисляват за най-много %d компонента на сместа, а моделът има %d: "
    "при повече компоненти моделът трябва да съдържа матрицата на върховете си.";

// Every vertex of the region, each component in turn taking the rest of the total. With
// maxVertices, the search ends as soon as more than that many are found (the result then has
// more rows than maxVertices, not all of the vertices).
TDataMatrix ExtremeVertices(const TDataVector &lower, const TDataVector &upper, double total, int maxVertices = 0) {
  TFFOptions o;
  o.FactorCount = static_cast<int32_t>(lower.size());
  o.RunLimit = maxVertices > 0 ? std::min(1000, maxVertices + 1) : 1000;
  o.Fraction = 0;
  o.Lower = lower;
  o.Upper = upper;
  o.LevelCounts.assign(lower.size(), 2.0);
  for (size_t i = 0; i < lower.size() && i < upper.size(); ++i) o.Levels.push_back({lower[i], upper[i]});
  o.CubeRepetitions = 1;
  o.Alpha = 0;
  o.Mixture = true;
  o.MixtureTotal = total;
  o.MixtureMethod = "extvert:";
  TDataMatrix result;
  for (int d = 1; d <= o.FactorCount; ++d) {
    o.DependentComponent = d;
    TDataMatrix next;
    if (GenerateDesignPoints(result, o, next).Status != TDesignStatus::Completed) return {};
    result = std::move(next);
    if (maxVertices > 0 && result.size() > static_cast<size_t>(maxVertices)) break;
  }
  return result;
}

} // namespace

void ComputeExtremeVertices(const TDataVector &Lower, const TDataVector &Upper, TDataMatrix &Result) {
  Result = ExtremeVertices(Lower, Upper, 1.0);
}

bool ConvertModelToPseudoComponents(TPseudoComponentModel &Model, std::string &Message) {
  Message.clear();
  TPseudoComponentModel &m = Model;
  if (m.Coded != "4" || IsMissing(m.Mixture)) return true;

  std::vector<int> components; // variable numbers of the mixture components, ascending
  for (int i = 1; i <= m.NVars && i < static_cast<int>(m.MixVars.size()); ++i)
    if (m.MixVars[i] == 1) components.push_back(i);
  if (components.empty()) {
    Message = NoComponentsMessage;
    return false;
  }
  const size_t last = static_cast<size_t>(components.back());
  if (m.Lower.size() <= last || m.Upper.size() <= last || m.Nominal.size() <= last || m.Names.size() <= last) {
    Message = vcl::Format(IncompleteModelMessage, m.NVars);
    return false;
  }

  TDataMatrix vertices = m.Vertices;
  if (vertices.empty()) {
    TDataVector lower, upper;
    for (int i : components) {
      lower.push_back(m.Lower[i]);
      upper.push_back(m.Upper[i]);
    }
    if (components.size() > static_cast<size_t>(MaxSearchedComponents)) {
      Message = vcl::Format(TooManyComponentsMessage, MaxSearchedComponents, static_cast<int>(components.size()));
      return false;
    }
    const TDataMatrix found = ExtremeVertices(lower, upper, m.Mixture, MaxCountedVertices);
    if (found.size() > static_cast<size_t>(MaxCountedVertices)) {
      Message = vcl::Format(TooManyVerticesMessage, MaxCountedVertices, static_cast<int>(components.size()));
      return false;
    }
    vertices = TransposeDataMatrix(found);
  }
  // The pseudo-component transform is the square matrix of the vertices.
  const size_t k = components.size();
  const size_t vertexCount = vertices.empty() ? 0 : vertices[0].size();
  bool square = vertices.size() == k;
  for (const TDataVector &row : vertices) square = square && row.size() == k;
  if (!square) {
    Message = vcl::Format(VertexCountMessage, static_cast<int>(vertexCount), static_cast<int>(k));
    return false;
  }

  m.Vertices = std::move(vertices);
  for (int i : components) {
    m.Lower[i] = 0;
    m.Upper[i] = 1;
    m.Nominal[i] = 0;
    m.Names[i] = "ps_" + m.Names[i];
  }
  m.Mixture = 1;
  return true;
}

bool ConvertModelToPseudoComponents(Tinput_structure &Model, std::string &Message) {
  TPseudoComponentModel m;
  m.Coded = Model.Coded;
  m.Mixture = Model.Mixture;
  m.NVars = Model.NVars;
  m.MixVars.assign(Model.MixtureFlags.size(), 0);
  for (size_t i = 0; i < Model.MixtureFlags.size(); ++i) m.MixVars[i] = Model.MixtureFlags[i] == 1 ? 1 : 0;
  m.Lower = Model.LVars;
  m.Nominal = Model.Vars;
  m.Upper = Model.UVars;
  m.Names = Model.VarNames;
  m.Vertices = Model.Vertices;
  if (!ConvertModelToPseudoComponents(m, Message)) return false;
  Model.Mixture = m.Mixture;
  Model.LVars = std::move(m.Lower);
  Model.Vars = std::move(m.Nominal);
  Model.UVars = std::move(m.Upper);
  Model.VarNames = std::move(m.Names);
  Model.Vertices = std::move(m.Vertices);
  return true;
}
