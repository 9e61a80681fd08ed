#include "modelload.h"

#include "modelparse.h"
#include "oxmat.h"

namespace ox {

namespace {

struct Loader {
  Loader(const TDataTable &t, TModelParseContext &c, TInpStrResult &o) : table(t), ctx(c), grid(t), out(o) {}
  const TDataTable &table;
  TModelParseContext &ctx;
  TTableModelGrid grid;
  TInpStrResult &out;
  bool first = true;
  int nvars = 0;
  TDataVector mixture;
  TDataMatrix levels;

  bool IsModelColumn(int col) const { return GetDescriptorField(table.Descriptor(col), 2) == "m"; }

  void AddReferences(const std::string &text) {
    std::vector<int32_t> found;
    ResolveModelReferences(grid, text, found);
    for (int32_t c : found)
      if (c >= 1 && c < table.Odata.ColCount() && IsModelColumn(c)) out.ReferencedColumns.push_back(c);
  }

  bool Fail(const std::string &message) {
    out.Messages.push_back(message);
    out.Error = true;
    return false;
  }

  // Parses one column into model; false (with Error set) when it is refused.
  bool Parse(int col, Tinput_structure &model, bool collectReferences, bool constraint) {
    ctx.LoadModelData = true;
    bool error = false;
    TModelMessages m = ParseWindowModelColumn(ctx, col, grid, error, model);
    TModelMessages c = CheckModel(ctx, model, error);
    for (auto *list : {&m.Refusals, &m.Notices, &c.Refusals, &c.Notices})
      out.Messages.insert(out.Messages.end(), list->begin(), list->end());
    if (error) {
      out.Error = true;
      return false;
    }
    const int n = model.NVars;
    if (n > 10)
      return Fail("Колона " + std::to_string(col) + " съдържа " + std::to_string(n) +
                  " променливи. Максималния допустим брой е 10");
    if (collectReferences) {
      if (constraint && model.Constraints)
        for (const auto &line : *model.Constraints) AddReferences(line);
      AddReferences(model.StatModel);
      model.StatModelRefs = static_cast<int32_t>(out.ReferencedColumns.size());
      AddReferences(model.BaseModel);
      model.BaseModelRefs = static_cast<int32_t>(out.ReferencedColumns.size());
    }
    if (first) {
      first = false;
      nvars = n;
      mixture = model.MixtureFlags;
      levels = model.DiscreteLevels;
      return true;
    }
    if (n != nvars)
      return Fail("Броят променливи в избраните модели, трябва да е еднакъв (колона " + std::to_string(col) + " )");
    for (size_t i = 0; i < model.MixtureFlags.size(); ++i) {
      const double f = model.MixtureFlags[i];
      const double g = i < mixture.size() ? mixture[i] : MissingValue;
      if (!IsMissing(f) && f != g)
        return Fail("Всички избрани модели трябва да имат едни и същи линейно зависими променливи (колона " +
                    std::to_string(col) + " )");
    }
    for (size_t i = 0; i < std::max(levels.size(), model.DiscreteLevels.size()); ++i) {
      const size_t a = i < levels.size() ? levels[i].size() : 0;
      const size_t b = i < model.DiscreteLevels.size() ? model.DiscreteLevels[i].size() : 0;
      if (a != b) return Fail("Избраните модели имат различен тип променливи");
    }
    return true;
  }
};

} // namespace

TInpStrResult LoadInpStr(const TDataTable &table, const std::vector<int> &objectives,
                         const std::vector<int> &constraints, TModelParseContext &ctx) {
  TInpStrResult out;
  // The files a model names are looked for in its document's folder.
  if (ctx.Folder.empty()) ctx.Folder = table.DocumentFolder;
  Loader l(table, ctx, out);
  for (int col : objectives) {
    out.Objectives.emplace_back();
    if (!l.Parse(col, out.Objectives.back(), true, false)) return out;
  }
  for (int col : constraints) {
    out.Constraints.emplace_back();
    if (!l.Parse(col, out.Constraints.back(), true, true)) return out;
  }
  for (int col : out.ReferencedColumns) {
    out.Referenced.emplace_back();
    if (!l.Parse(col, out.Referenced.back(), false, false)) return out;
  }
  return out;
}

} // namespace ox
