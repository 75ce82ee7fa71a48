#pragma once

#include <QString>
#include <stdexcept>

namespace tarnwick {

// The program's failures are exceptions that carry the text the operator is shown: what
// happened and what to do, in the interface's language. The text of the library or system that
// failed, when there is one, travels as the details: shown on request and written to the trace,
// never in its place.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message, const QString &details = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_details(details)
    {}
    const QString &message() const noexcept { return m_message; }
    const QString &details() const noexcept { return m_details; }

private:
    QString m_message;
    QString m_details;
};

// A frame from the network that does not read as it must: its sender's fault, never the
// operator's, so it is listed, not put in a box.
class FrameError : public Error
{
public:
    using Error::Error;
};

// The message of any exception as the operator should read it.
inline QString messageOf(const std::exception &e)
{
    if (auto *err = dynamic_cast<const Error *>(&e))
        return err->message();
    return QString::fromUtf8(e.what());
}

// The library's own text behind an error, empty when the message says it all.
inline QString detailsOf(const std::exception &e)
{
    if (auto *err = dynamic_cast<const Error *>(&e))
        return err->details();
    return QString();
}

} // namespace tarnwick
