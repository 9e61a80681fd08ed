#include "modelcolumnsource.h"

#include "Main.h"
#include "dataformunit.h"

#include <QCryptographicHash>
#include <QFile>

namespace ox {

namespace {

const char *const kColumnGone = "Колона на модела е изтрита от таблицата";
const char *const kTableGone = "Таблицата на модела е затворена";

void AddText(QCryptographicHash &hash, std::string_view text) {
  const qint64 size = static_cast<qint64>(text.size());
  hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
  hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

void AddNumbers(QCryptographicHash &hash, const TDataMatrix *m) {
  if (!m) {
    AddText(hash, "-");
    return;
  }
  for (const TDataVector &row : *m) {
    AddText(hash, "row");
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(row.data()), static_cast<qsizetype>(row.size() * sizeof(double))));
  }
}

// The digest of a file's content; empty when it cannot be read.
std::string FileDigest(const std::string &path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::string();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result().toHex().toStdString();
}

template <class F>
void ForEachModel(const TInpStrResult &models, F f) {
  for (const auto *list : {&models.Objectives, &models.Constraints, &models.Referenced})
    for (const Tinput_structure &m : *list) f(m);
}

} // namespace

TModelColumnSource::TModelColumnSource(TDataform &form, const std::vector<int> &objectives,
                                       const std::vector<int> &constraints, std::string plotKind)
    : form_(&form), plotKind_(std::move(plotKind)) {
  const oxgrid::GridData &g = form.Table().Odata;
  for (int col : objectives) objectives_.push_back(g.ColumnKey(col));
  for (int col : constraints) constraints_.push_back(g.ColumnKey(col));
}

TInpStrResult TModelColumnSource::Read(bool launch) {
  TDataTable &table = form_->Table();
  std::vector<int> objectives, constraints;
  for (auto [keys, columns] : {std::pair{&objectives_, &objectives}, std::pair{&constraints_, &constraints}})
    for (uint64_t key : *keys) {
      const int col = table.Odata.FindColumnByKey(key);
      if (col < 1) {
        TInpStrResult gone;
        gone.Error = true;
        gone.Messages.push_back(kColumnGone);
        return gone;
      }
      columns->push_back(col);
    }
  TModelFitSession session(form_.data(), MainForm ? MainForm->PathList.toStdString() : std::string());
  TModelParseContext ctx = session.Context(MainForm && MainForm->ModelEditorOpen);
  ctx.PlotKind = plotKind_;
  const auto kriging = ctx.FitKriging, rbf = ctx.FitRbf;
  ctx.FitKriging = [this, kriging](Tinput_structure &m, int col) { fits_.Fit(m, col, kriging); };
  ctx.FitRbf = [this, rbf](Tinput_structure &m, int col) { fits_.Fit(m, col, rbf); };
  // The script editor follows the models at the launch only: a run never replaces its text.
  if (!launch) ctx.LoadScriptIntoEditor = nullptr;
  TInpStrResult models = LoadInpStr(table, objectives, constraints, ctx);
  session.Finish();
  if (models.Error || models.Objectives.empty()) return models;
  // What the models were read from (after the tuned hyper-parameters were written).
  revision_ = table.Odata.Revision();
  folder_ = table.DocumentFolder;
  readAgain_ = false;
  scripts_.clear();
  ForEachModel(models, [this](const Tinput_structure &m) {
    if (m.ScriptFile.empty()) return;
    for (const auto &s : scripts_)
      if (s.first == m.ScriptFile) return;
    scripts_.emplace_back(m.ScriptFile, FileDigest(m.ScriptFile));
  });
  std::vector<int> columns = objectives;
  columns.insert(columns.end(), constraints.begin(), constraints.end());
  columns.insert(columns.end(), models.ReferencedColumns.begin(), models.ReferencedColumns.end());
  digest_ = Digest(models, columns);
  return models;
}

TInpStrResult TModelColumnSource::Load() { return Read(true); }

bool TModelColumnSource::ScriptsChanged() const {
  for (const auto &[path, digest] : scripts_)
    if (FileDigest(path) != digest) return true;
  return false;
}

std::string TModelColumnSource::Digest(const TInpStrResult &models, const std::vector<int> &columns) const {
  const TDataTable &table = form_->Table();
  const oxgrid::GridData &g = table.Odata;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (int col : columns) {
    AddText(hash, std::to_string(col));
    AddText(hash, table.Descriptor(col));
    const int last = g.LastTextRow(col);
    for (int row = 0; row <= last; ++row) AddText(hash, g.CellView(col, row));
  }
  ForEachModel(models, [&hash](const Tinput_structure &m) {
    AddNumbers(hash, m.DataIn ? &*m.DataIn : nullptr);
    AddNumbers(hash, m.Response ? &*m.Response : nullptr);
    AddNumbers(hash, &m.Vertices);
  });
  for (const auto &[path, digest] : scripts_) {
    AddText(hash, path);
    AddText(hash, digest);
  }
  return hash.result().toStdString();
}

TModelRefresh TModelColumnSource::Refresh(TModelSet &models, std::vector<std::string> &messages) {
  if (!form_) {
    messages.push_back(kTableGone);
    return TModelRefresh::Failed;
  }
  const TDataTable &table = form_->Table();
  if (!readAgain_ && table.Odata.Revision() == revision_ && table.DocumentFolder == folder_ && !ScriptsChanged())
    return TModelRefresh::Unchanged;
  const std::string before = digest_;
  TInpStrResult read = Read(false);
  if (read.Error || read.Objectives.empty()) {
    messages = read.Messages;
    if (messages.empty()) messages.push_back("Неправилно зададен модел");
    // Read again at the next refresh, whatever changes meanwhile.
    readAgain_ = true;
    return TModelRefresh::Failed;
  }
  if (digest_ == before) return TModelRefresh::Unchanged;
  models.Objectives = std::move(read.Objectives);
  models.Constraints = std::move(read.Constraints);
  models.Referenced = std::move(read.Referenced);
  return TModelRefresh::Changed;
}

} // namespace ox
