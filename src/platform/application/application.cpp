#include <Wardwright/application.h>

#include <Wardwright/actionlink.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/exception.h>
#include <Wardwright/form.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QScopedValueRollback>
#include <QThread>

namespace Wardwright {

namespace {
Application *theApplication = nullptr;
}

Application::Application()
    : Component(this, nullptr)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw Exception("The application object needs a QApplication");
    if (theApplication)
        throw Exception("Only one application object may exist");
    theApplication = this;
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &Application::onAboutToBlock);
}

Application::~Application()
{
    // The forms go while the hooks and instance() are still there for them.
    destroyComponents();
    theApplication = nullptr;
}

Application *Application::instance()
{
    return theApplication;
}

Form *Application::mainForm() const
{
    for (int i = 0; i < componentCount(); ++i) {
        if (auto *form = qobject_cast<Form *>(component(i)->object()))
            return form;
    }
    return nullptr;
}

int Application::run()
{
    if (m_terminated)
        return 0;
    return QApplication::exec();
}

void Application::terminate()
{
    m_terminated = true;
    // Before the loop runs there is nothing to end: run() then returns at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void Application::idleUpdate()
{
    // A handler that opens a modal window makes the loop wait inside the pass.
    if (m_inIdleUpdate)
        return;
    const QScopedValueRollback busy(m_inIdleUpdate, true);
    ActionLink::updateShownActions();
}

void Application::onAboutToBlock()
{
    try {
        idleUpdate();
    } catch (const std::exception &failure) {
        // The message box waits in a loop of its own; a pass there would fail again.
        const QScopedValueRollback busy(m_inIdleUpdate, true);
        handleException(failure);
    }
}

void Application::handleException(const std::exception &failure)
{
    DialogService::ask(messageOf(failure), DialogService::Kind::Error, DialogService::Button::Ok);
}

QString Application::messageOf(const std::exception &failure)
{
    const auto *own = dynamic_cast<const Exception *>(&failure);
    if (!own)
        return QString::fromUtf8(failure.what());
    // The pattern translated, then its arguments filled in: inner failures translated as
    // well, texts as they are.
    std::vector<std::string> arguments;
    for (const Exception::Argument &argument : own->arguments())
        arguments.push_back(argument.failure() ? messageOf(*argument.failure()).toStdString() : argument.text());
    const QString pattern = QCoreApplication::translate("Wardwright::Exception", own->pattern().c_str());
    return QString::fromStdString(Exception::fill(pattern.toStdString(), arguments));
}

} // namespace Wardwright
