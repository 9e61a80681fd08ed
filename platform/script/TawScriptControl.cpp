#include "TawScriptControl.h"

#include "JsWorkerEngine.h"
#include "VbsRuntime.h"

namespace oxscript {

std::unique_ptr<ScriptEngine> CreateScriptEngine(const QString &language) {
  const QString l = language.trimmed().toLower();
  if (l == QLatin1String("vbscript")) return std::make_unique<vbs::Runtime>();
  if (l == QLatin1String("jscript")) return std::make_unique<JsWorkerEngine>();
  return nullptr;
}

TawScriptControl::TawScriptControl() : engine_(CreateScriptEngine(language_)) {
  control_.stop = &stop_;
  engine_->SetControl(&control_);
}

TawScriptControl::~TawScriptControl() = default;

template <class F>
auto TawScriptControl::Call(F &&body) {
  stop_.store(false);
  error_ = ScriptErrorInfo();
  try {
    return body();
  } catch (const EScriptError &e) {
    error_ = e.info();
    if (OnError) OnError(error_);
    throw;
  }
}

void TawScriptControl::SetLanguage(const QString &language) {
  std::unique_ptr<ScriptEngine> engine = CreateScriptEngine(language);
  if (!engine) throw EScriptLanguage((language + QStringLiteral(" не е инсталиран на този компютър.")).toStdString());
  engine->SetControl(&control_);
  for (const Object &o : objects_) engine->AddObject(o.name, o.target, o.addMembers);
  engine_ = std::move(engine);
  language_ = language;
}

void TawScriptControl::AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool addMembers) {
  Call([&] {
    engine_->AddObject(name, object, addMembers);
    return 0;
  });
  for (Object &o : objects_) {
    if (o.name.compare(name, Qt::CaseInsensitive) == 0) {
      o.target = std::move(object);
      o.addMembers = addMembers;
      return;
    }
  }
  objects_.push_back(Object{name, std::move(object), addMembers});
}

void TawScriptControl::ClearCode() {
  Call([&] {
    engine_->ClearCode();
    return 0;
  });
}

void TawScriptControl::AddCode(const QString &code) {
  Call([&] {
    engine_->AddCode(code);
    return 0;
  });
}

Variant TawScriptControl::Run(const QString &name, const std::vector<Variant> &args) {
  return Call([&] { return engine_->Run(name, args); });
}

Variant TawScriptControl::Eval(const QString &expression) {
  return Call([&] { return engine_->Eval(expression); });
}

} // namespace oxscript
