/*
 * Turns the property lists of a plot into a tree of editable text lines and carries edits of that
 * tree back into the lists. An editable node has a key made of a prefix, a function number and,
 * for contour entries, an entry number; ParseKey takes the same key apart after a change.
 * CheckTypedValue settles a typed text first, the result is stored in the tree, and
 * ApplyTreeChange then reads it from there, so the tree must hold the new value before that call.
 * Contour entries are added or emptied here but never removed, because the node keys hold their
 * positions.
 */
#include "plotsettingstree.h"

#include "SysUtils.h"
#include "olibdraw.h"
#include "oxmat.h"
#include "StdText.h"

#include <cmath>

namespace ox::surface {

using ox::chart::TParamList;

namespace {

// The same texts serve as menu choices, as stored property values and in the comparisons of
// ApplyTreeChange, so a changed wording must stay identical in all three uses.
const char *const kVisible = "видим";
const char *const kHidden = "скрит";
const char *const kChoose = "изберете";
const char *const kEmpty = "празен";

using vcl::Q;
using vcl::S;

QString Props(const QStringList &choices) { return choices.join(QLatin1Char('|')); }

// The key goes into href, the kind of editing into class, and the choices, joined by '|', into
// props. An empty choice list leaves props out, which is how typed fields are written.
QString Anchor(const QString &label, const QString &key, const char *cls, const QStringList &choices,
               const QString &value) {
  QString line = label + QStringLiteral("<A href=\"") + key + QStringLiteral("\" class=\"") + QLatin1String(cls) +
                 QLatin1Char('"');
  if (!choices.isEmpty()) line += QStringLiteral(" props=\"") + Props(choices) + QLatin1Char('"');
  return line + QLatin1Char('>') + value + QStringLiteral("</A>");
}

QString Toggle(const QString &label, const QString &key, const QStringList &choices, const QString &value) {
  return Anchor(label, key, "TOGGLE", choices, value);
}
QString Menu(const QString &label, const QString &key, const QStringList &choices, const QString &value) {
  return Anchor(label, key, "MENU", choices, value);
}
QString Typed(const QString &label, const QString &key, const QString &value) {
  return Anchor(label, key, "EDIT", {}, value);
}

QStringList VisibilityChoices() { return {QString::fromUtf8(kVisible), QString::fromUtf8(kHidden)}; }

QString Key(const char *prefix, int k) { return QLatin1String(prefix) + QString::number(k); }
QString Key(const char *prefix, int k, int m) {
  return QLatin1String(prefix) + QString::number(k) + QLatin1Char('_') + QString::number(m);
}

// The key's prefix among the tree's prefixes, with its function and entry numbers.
struct TParsedKey {
  // Empty when the key is not one of the tree's or its numbers cannot be read.
  QString Prefix;
  int K = -1;
  // Stays -1 for keys without an underscore, which belong to a whole function and not to one
  // contour entry.
  int M = -1;
};

// Takes "llvcons2_3" apart into prefix "llvcons", K 2 and M 3; "lwcons1" gives K 1 and leaves M at
// -1. A key such as "lwconsx" matches a prefix but has no number, so the prefix is cleared and the
// caller sees an unknown key.
TParsedKey ParseKey(const QString &key) {
  // Longer prefixes first where one begins another.
  static const char *const kPrefixes[] = {"llcolorcons", "llviscons", "llvcons", "llwcons", "llscons",
                                          "lcolorcons",  "lviscons",  "lwcons",  "lscons",  "lautoadd",
                                          "mcolorcons",  "mautoadd",  "mdelcons"};
  TParsedKey p;
  for (const char *prefix : kPrefixes) {
    if (!key.startsWith(QLatin1String(prefix))) continue;
    p.Prefix = QLatin1String(prefix);
    const QString rest = key.mid(p.Prefix.size());
    const int underscore = rest.indexOf(QLatin1Char('_'));
    bool okK = false, okM = true;
    p.K = (underscore < 0 ? rest : rest.left(underscore)).toInt(&okK);
    if (underscore >= 0) p.M = rest.mid(underscore + 1).toInt(&okM);
    // Only K is tested for a negative number here; a negative M passes and is caught by the range
    // test for the entry in ApplyTreeChange.
    if (!okK || !okM || p.K < 0) p.Prefix.clear();
    return p;
  }
  return p;
}

// Rounds halves away from zero, so 2.5 gives 3; a text that is no number gives 0.
int RoundValue(const QString &value) {
  const double x = static_cast<double>(StrToFloatAny(S(value)));
  return IsMissing(x) ? 0 : static_cast<int>(std::lround(x));
}

// The colour name of entry j of the colour table (the names repeat every 18 entries).
std::string TableColourName(size_t j) {
  const auto table = ox::chart::ColorTable();
  return table[j % table.size()].name;
}

// Grows the entries of function k to count, adding the new entries' nodes under its presets node
// (when the tree has one).
void GrowEntries(TParamList &tree, int k, TLPropsVector &entries, size_t count) {
  // The index is negative when the function has no presets node, as for a function that had no
  // contour entries when the tree was built. The entries then still grow, but without nodes.
  const int presets = tree.IndexOfKey(Key("lautoadd", k));
  const TTreeLayout layout;
  while (entries.size() < count) {
    entries.push_back(DefaultLevelEntry(kEmptyLevel));
    // The new entry's number is the last position, so node keys and vector positions agree.
    if (presets >= 0) AddLevelNodes(tree, k, static_cast<int>(entries.size()) - 1, entries.back(), presets, layout);
  }
}

void SetEntryNodes(TParamList &tree, int k, int m, const TLProps &e) {
  tree.SetParameter(Key("llvcons", k, m), LevelText(e.Level));
  tree.SetParameter(Key("llviscons", k, m), Q(e.Visibility));
  tree.SetParameter(Key("llwcons", k, m), QString::number(e.Width));
  tree.SetParameter(Key("llscons", k, m), Q(e.Style));
  tree.SetParameter(Key("llcolorcons", k, m), Q(e.Colour));
}

// Replaces all entries of function k by evenly spread levels with default width, style, colour and
// visibility. Without a range function, a known range or any levels it returns early and the old
// entries stay as they were.
void EvenPreset(TParamList &tree, int k, TLPropsVector &entries, const TTreeContext &ctx) {
  double low = 0, high = 0;
  if (!ctx.FunctionRange || !ctx.FunctionRange(k, low, high)) return;
  const std::vector<double> levels = EvenLevels(low, high, ctx.ContourCount);
  if (levels.empty()) return;
  GrowEntries(tree, k, entries, levels.size());
  // Entries beyond the new count stay as empty entries, so that every node keeps its entry.
  for (size_t m = 0; m < entries.size(); ++m) {
    entries[m] = DefaultLevelEntry(m < levels.size() ? levels[m] : kEmptyLevel);
    SetEntryNodes(tree, k, static_cast<int>(m), entries[m]);
  }
}

// Sets one entry per bound of constraint k, leaving entries past the last bound unchanged.
// Function 0 is the plotted function and has no bounds, so constraint k sits at index k - 1.
void BoundPreset(TParamList &tree, int k, TLPropsVector &entries, const TTreeContext &ctx, QStringList &messages) {
  if (k < 1 || !ctx.Constraints || k > static_cast<int>(ctx.Constraints->size())) return;
  const Tinput_structure &con = (*ctx.Constraints)[static_cast<size_t>(k - 1)];
  if (!con.Constraints) return;
  const TStringsVector &bounds = *con.Constraints;
  for (size_t j = 0; j < bounds.size(); ++j) {
    double level = 0;
    if (!BoundTextLevel(bounds[j], level)) {
      messages << QStringLiteral("Границата \"") + Q(bounds[j]) + QStringLiteral("\" не е число и се пропуска.");
      continue;
    }
    // Entry j belongs to bound j even when earlier bounds were skipped. With the bounds "<=5",
    // "abc" and "<=9" the third fills entry 2, and entry 1 is added empty if it did not exist yet.
    GrowEntries(tree, k, entries, j + 1);
    // The reference is taken only after GrowEntries, whose push_back may move the vector's
    // storage.
    TLProps &e = entries[j];
    e.Level = level;
    e.Width = 4;
    e.Colour = TableColourName(j);
    tree.SetParameter(Key("llcolorcons", k, static_cast<int>(j)), Q(e.Colour));
    tree.SetParameter(Key("llwcons", k, static_cast<int>(j)), QStringLiteral("4"));
    tree.SetParameter(Key("llvcons", k, static_cast<int>(j)), LevelText(level));
  }
}

} // namespace

QStringList LineStyleChoices() {
  return {QStringLiteral("плътна"), QStringLiteral("пунктирана"), QStringLiteral("на точки"),
          QStringLiteral("точка - черта"), QStringLiteral("черта - точка - точка"), QStringLiteral("плътна")};
}

QStringList ColourChoices() {
  QStringList names;
  const auto table = ox::chart::ColorTable();
  // The names start over after 18 entries, so a longer list would only offer duplicates.
  for (size_t i = 0; i < 18 && i < table.size(); ++i) names << QString::fromUtf8(table[i].name);
  return names;
}

TLProps DefaultLineEntry(const std::string &name) {
  TLProps p;
  p.Name = name;
  p.Visibility = kVisible;
  p.Width = 1;
  p.Style = "плътен";
  p.Colour = "черен";
  return p;
}

TLProps DefaultMarkerSet() {
  TLProps p;
  p.Colour = "бял";
  p.Visibility = kVisible;
  p.MarkerAction = "изтрий";
  p.MarkCount = 0;
  return p;
}

// Also used with kEmptyLevel, to make an entry that draws nothing but already has usable line
// settings.
TLProps DefaultLevelEntry(double level) {
  TLProps p;
  p.Level = level;
  p.Visibility = kVisible;
  p.Width = 1;
  p.Style = "плътен";
  p.Colour = "черен";
  return p;
}

QString LevelText(double level) {
  // The limit lies below kEmptyLevel (1e34), so the test does not depend on an exact comparison of
  // doubles.
  if (level > 1e33) return QString::fromUtf8(kEmpty);
  return Q(vcl::Format("%4.4g", level));
}

// Gives two diagonals, then three horizontal and three vertical lines at a quarter, half and three
// quarters of the range. For y from 0 to 10 the horizontal ones lie at 2.5, 5 and 7.5. The chosen
// text itself is later handed on in AutoMarkerLine.
QStringList AutoMarkerLines(const QString &xName, double xLow, double xHigh, const QString &yName, double yLow,
                            double yHigh) {
  QStringList lines{QStringLiteral("диагонал надясно"), QStringLiteral("диагонал наляво")};
  for (double f : {0.25, 0.5, 0.75})
    lines << QStringLiteral("хоризонтално (") + yName + QLatin1Char('=') +
                 Q(vcl::Format("%6.4g", yLow + f * (yHigh - yLow))) + QLatin1Char(')');
  for (double f : {0.25, 0.5, 0.75})
    lines << QStringLiteral("вертикално (") + xName + QLatin1Char('=') +
                 Q(vcl::Format("%6.4g", xLow + f * (xHigh - xLow))) + QLatin1Char(')');
  return lines;
}

// Returns the function's own node, under which BuildTree hangs the contour presets.
int AddFunctionNodes(TParamList &tree, int k, const TLProps &line, const TLProps &markers, const TTreeLayout &layout) {
  const int root = tree.AddLine(Q(line.Name));
  tree.AddLine(Toggle(QStringLiteral("Видимост "), Key("lviscons", k), VisibilityChoices(), Q(line.Visibility)), root);
  tree.AddLine(Typed(QStringLiteral("Дебелина "), Key("lwcons", k), QString::number(line.Width)), root);
  tree.AddLine(Menu(QStringLiteral("Вид "), Key("lscons", k), LineStyleChoices(), Q(line.Style)), root);
  tree.AddLine(Menu(QStringLiteral("Цвят "), Key("lcolorcons", k), ColourChoices(), Q(line.Colour)), root);
  // A rebuilt tree passes -1 as the parent, so the markers do not hang under the function's node
  // there.
  const int marks = tree.AddLine(QStringLiteral("Маркери"), layout.Rebuilt ? -1 : root);
  tree.AddLine(Menu(QStringLiteral("Цвят "), Key("mcolorcons", k), ColourChoices(), Q(markers.Colour)), marks);
  if (layout.ContourMap)
    tree.AddLine(Menu(QStringLiteral("Автоматично "), Key("mautoadd", k), layout.AutoMarkerChoices,
                      QString::fromUtf8(kChoose)),
                 marks);
  tree.AddLine(Toggle(QString(), Key("mdelcons", k), {QStringLiteral("изтрий"), QStringLiteral("възстанови")},
                      Q(markers.MarkerAction)),
               marks);
  return root;
}

int AddContourPresetsNode(TParamList &tree, int k, int root) {
  return tree.AddLine(Menu(QStringLiteral("Контури "), Key("lautoadd", k),
                           {QStringLiteral("изтрий всички"), QStringLiteral("равномерно разпределени"),
                            QStringLiteral("в граничните стойности")},
                           QString::fromUtf8(kChoose)),
                      root);
}

// The level node is the parent of the entry's four other settings. With Rebuilt the level is
// printed as a number even for an empty entry, instead of the word for empty.
void AddLevelNodes(TParamList &tree, int k, int m, const TLProps &entry, int presets, const TTreeLayout &layout) {
  const QString level = layout.Rebuilt ? Q(vcl::Format("%4.4g", entry.Level)) : LevelText(entry.Level);
  const int node = tree.AddLine(Typed(QString(), Key("llvcons", k, m), level), presets);
  tree.AddLine(Toggle(QStringLiteral("Видимост "), Key("llviscons", k, m), VisibilityChoices(), Q(entry.Visibility)),
               node);
  tree.AddLine(Typed(QStringLiteral("Дебелина "), Key("llwcons", k, m), QString::number(entry.Width)), node);
  tree.AddLine(Menu(QStringLiteral("Вид "), Key("llscons", k, m), LineStyleChoices(), Q(entry.Style)), node);
  tree.AddLine(Menu(QStringLiteral("Цвят "), Key("llcolorcons", k, m), ColourChoices(), Q(entry.Colour)), node);
}

// Positions in the lists become the numbers in the keys, so the lists must keep their order while
// the tree is in use. A function beyond the marker list gets a default marker set, and one without
// contour entries gets no presets node.
void BuildTree(TParamList &tree, const TPlotProps &props, const TTreeLayout &layout) {
  tree.Clear();
  const TLProps noMarkers = DefaultMarkerSet();
  for (size_t k = 0; k < props.LineProps.size(); ++k) {
    const int ki = static_cast<int>(k);
    const TLProps &markers = k < props.MarkerProps.size() ? props.MarkerProps[k] : noMarkers;
    const int root = AddFunctionNodes(tree, ki, props.LineProps[k], markers, layout);
    if (k >= props.LevelProps.size() || props.LevelProps[k].empty()) continue;
    const int presets = AddContourPresetsNode(tree, ki, root);
    for (size_t m = 0; m < props.LevelProps[k].size(); ++m)
      AddLevelNodes(tree, ki, static_cast<int>(m), props.LevelProps[k][m], presets, layout);
  }
}

// On entry value holds the text now in the tree, on return the text to store. Widths become whole
// numbers: "2.6" gives "3", and a text that is no number gives the old width rounded. For other
// keys such a text leaves value unchanged.
void CheckTypedValue(const QString &key, const QString &answer, QString &value) {
  const double x = static_cast<double>(StrToFloatAny(S(answer)));
  // The shorter text is contained in the longer one, so this covers the widths of functions and of
  // contour entries alike.
  if (key.contains(QLatin1String("llwcons")) || key.contains(QLatin1String("lwcons"))) {
    value = QString::number(IsMissing(x) ? RoundValue(value) : static_cast<int>(std::lround(x)));
    return;
  }
  if (!IsMissing(x)) value = Q(vcl::FloatToStr(x));
}

// Starts at low and leaves high out: 0 to 10 with n = 5 has step 2 and gives 0, 2, 4, 6, 8.
std::vector<double> EvenLevels(double low, double high, int n) {
  std::vector<double> levels;
  if (n < 1) return levels;
  const double step = (high - low) / n;
  // A function without spread has no levels (the loop below would not end).
  if (!(step >= 1e-7)) return levels;
  for (int p = 0;; ++p) {
    // Computed from p each time, not by adding up steps, so rounding errors do not pile up.
    const double v = low + p * step;
    // The half step of slack keeps rounding from letting high itself in as an extra level: in the
    // example above 10 exceeds 9 and ends the loop.
    if (v > high - step / 2) break;
    levels.push_back(v);
  }
  return levels;
}

bool BoundTextLevel(const std::string &text, double &level) {
  // Takes what follows the last comparison sign, so "y<=5" reads as 5; a text without a sign is
  // read whole. On failure level is left untouched.
  const size_t cut = text.find_last_of("<=>");
  const std::string rest = cut == std::string::npos ? text : text.substr(cut + 1);
  const double x = static_cast<double>(StrToFloatAny(vcl::Trim(rest)));
  if (IsMissing(x)) return false;
  level = x;
  return true;
}

// Copies the value the tree holds for key into the lists, updates the nodes that depend on it, and
// returns what the caller still has to do, such as switching a layer or placing markers. An
// unknown key changes nothing.
TTreeEffect ApplyTreeChange(TParamList &tree, const QString &key, TPlotProps &props, const TTreeContext &ctx) {
  TTreeEffect fx;
  const TParsedKey p = ParseKey(key);
  if (p.Prefix.isEmpty()) return fx;
  fx.Known = true;
  const QString value = tree.Parameter(key);
  const std::string v = S(value);
  const size_t k = static_cast<size_t>(p.K);
  const bool hasLine = k < props.LineProps.size();
  const bool hasMarkers = k < props.MarkerProps.size();
  // Only ever lengthens the list, giving functions without contour entries an empty row. It has to
  // come before the pointers below, which a resize could invalidate.
  if (k >= props.LevelProps.size() && k < props.LineProps.size()) props.LevelProps.resize(props.LineProps.size());
  TLPropsVector *entries = k < props.LevelProps.size() ? &props.LevelProps[k] : nullptr;
  // Null when the key names no existing entry; the entry branches at the end are then skipped. The
  // presets may grow the vector and leave this pointer stale, so their branch must not use it.
  TLProps *entry = entries && p.M >= 0 && static_cast<size_t>(p.M) < entries->size() ? &(*entries)[p.M] : nullptr;
  const QString &x = p.Prefix;

  // The line settings of a function also set every one of its contour entries.
  auto forEntries = [&](const char *entryPrefix, auto apply) {
    if (!entries) return;
    for (size_t m = 0; m < entries->size(); ++m) {
      apply((*entries)[m]);
      tree.SetParameter(Key(entryPrefix, p.K, static_cast<int>(m)), value);
    }
  };

  if (x == QLatin1String("lviscons")) {
    // Function 0 maps to layer 2, constraint 1 to layer 3, and so on.
    fx.Layer = p.K + 2;
    fx.LayerVisible = v == kVisible;
    if (hasLine) props.LineProps[k].Visibility = v;
    forEntries("llviscons", [&](TLProps &e) { e.Visibility = v; });
  } else if (x == QLatin1String("lwcons")) {
    const int w = RoundValue(value);
    if (hasLine) props.LineProps[k].Width = w;
    forEntries("llwcons", [&](TLProps &e) { e.Width = w; });
  } else if (x == QLatin1String("lscons")) {
    if (hasLine) props.LineProps[k].Style = v;
    forEntries("llscons", [&](TLProps &e) { e.Style = v; });
  } else if (x == QLatin1String("lcolorcons")) {
    if (hasLine) props.LineProps[k].Colour = v;
    forEntries("llcolorcons", [&](TLProps &e) { e.Colour = v; });
  } else if (x == QLatin1String("lautoadd")) {
    if (entries) {
      // The choices are recognised by a part of their menu text, so rewording the menu in
      // AddContourPresetsNode must keep these parts. Deleting only empties the levels; entries,
      // nodes and line settings remain.
      if (value.contains(QStringLiteral("изтрий")))
        for (size_t m = 0; m < entries->size(); ++m) {
          (*entries)[m].Level = kEmptyLevel;
          tree.SetParameter(Key("llvcons", p.K, static_cast<int>(m)), QString::fromUtf8(kEmpty));
        }
      if (value.contains(QStringLiteral("равномерно"))) EvenPreset(tree, p.K, *entries, ctx);
      if (value.contains(QStringLiteral("гранични"))) BoundPreset(tree, p.K, *entries, ctx, fx.Messages);
    }
    // The menu works as a command: it returns to its prompt, so the same preset can be chosen
    // again.
    tree.SetParameter(key, QString::fromUtf8(kChoose));
  } else if (x == QLatin1String("mcolorcons")) {
    if (hasMarkers) props.MarkerProps[k].Colour = v;
  } else if (x == QLatin1String("mdelcons")) {
    if (hasMarkers) props.MarkerProps[k].MarkerAction = v;
  } else if (x == QLatin1String("mautoadd")) {
    // The prompt text itself is no choice. The chosen line is only reported to the caller; no
    // marker is added to the lists here.
    if (hasLine && value != QString::fromUtf8(kChoose)) {
      fx.AutoMarkerFunction = p.K;
      fx.AutoMarkerLine = value;
    }
    tree.SetParameter(key, QString::fromUtf8(kChoose));
  } else if (entry) {
    if (x == QLatin1String("llvcons")) {
      // The word for empty is tested before the number is read, since it would otherwise count as
      // no number and keep the old level.
      if (v == kEmpty) {
        entry->Level = kEmptyLevel;
      } else {
        // A text that is no number keeps the level (the typed-value check refuses it already).
        const double level = static_cast<double>(StrToFloatAny(v));
        if (!IsMissing(level)) entry->Level = level;
      }
    } else if (x == QLatin1String("llviscons")) {
      entry->Visibility = v;
    } else if (x == QLatin1String("llwcons")) {
      entry->Width = RoundValue(value);
    } else if (x == QLatin1String("llscons")) {
      entry->Style = v;
    } else if (x == QLatin1String("llcolorcons")) {
      entry->Colour = v;
    }
  }
  return fx;
}

} // namespace ox::surface
