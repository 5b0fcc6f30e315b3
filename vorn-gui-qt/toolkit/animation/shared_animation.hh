#pragma once
// Animations and tickers shared by the rows of a list, one per kind.
#include <memory>

#include <QMovie>
#include <QString>
#include <QTimer>

namespace vorn {

/// The running animation of the picture at `path`: every caller that asks
/// for the same path while another still holds it gets the same movie, so
/// that a list of a thousand rows decodes and times one animation, not a
/// thousand. The last holder that lets go ends it. Interface thread only.
std::shared_ptr<QMovie> shared_movie(const QString& path);

/// A running timer that times out every `interval_ms`, shared in the same
/// way by every holder of that interval: rows that each read something
/// once a second connect to one timer rather than holding one each.
std::shared_ptr<QTimer> shared_ticker(int interval_ms);

}  // namespace vorn
