#pragma once
// The operations that move bytes over a connected stream.
#include <cstddef>
#include <istream>
#include <string>

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "sched/io/socket_operation.hh"
#include "sched/net/errors.hh"
#include "vimo/bytes/buffer.hh"
#include "vimo/core/assert.hh"
#include "vimo/core/printable.hh"

namespace sched {

/// ReadOperation reads into the caller's `dest`: with `some`, whatever one
/// read brings (at least one byte); otherwise until `dest` is full.
/// `owner` is the socket holder of `stream`, whose printed form the
/// operation's own shows.
template <class S>
class ReadOperation : public StreamOperation<S> {
 public:
  ReadOperation(S& stream, vimo::WeakBuffer& dest, bool some, const vimo::Printable& owner)
      : StreamOperation<S>(stream), dest_(&dest), some_(some), owner_(&owner) {}

  std::size_t transferred() const { return transferred_; }
  void print(std::ostream& out) const override { out << "read of " << *owner_; }

 protected:
  void _start() override {
    auto handler = this->guarded([this](const boost::system::error_code& error, std::size_t n) {
      transferred_ = n;
      this->on_complete(error);
    });
    auto buffer = boost::asio::buffer(dest_->data(), dest_->size());
    if (some_)
      this->stream().async_read_some(buffer, handler);
    else
      boost::asio::async_read(this->stream(), buffer, handler);
  }

 private:
  vimo::WeakBuffer* dest_;
  std::size_t transferred_ = 0;
  bool some_;
  const vimo::Printable* owner_;
};

/// WriteOperation writes all of `data` (with `some`, at least a byte of
/// it); `owner` as for ReadOperation.
template <class S>
class WriteOperation : public StreamOperation<S> {
 public:
  WriteOperation(S& stream, const vimo::ReadOnlyWeakBuffer& data, const vimo::Printable& owner,
                 bool some = false)
      : StreamOperation<S>(stream), owner_(&owner), data_(data), some_(some) {}

  std::size_t transferred() const { return transferred_; }
  void print(std::ostream& out) const override { out << "write to " << *owner_; }

 protected:
  void _start() override {
    auto handler = this->guarded([this](const boost::system::error_code& error, std::size_t n) {
      transferred_ = n;
      this->on_complete(error);
    });
    if (some_)
      this->stream().async_write_some(boost::asio::buffer(data_.data(), data_.size()), handler);
    else
      boost::asio::async_write(this->stream(), boost::asio::buffer(data_.data(), data_.size()),
                               handler);
  }

 private:
  const vimo::Printable* owner_;
  vimo::ReadOnlyWeakBuffer data_;
  bool some_;
  std::size_t transferred_ = 0;
};

/// ReadUntilOperation reads into a stream's receive buffer up to and
/// including `delimiter`, and takes exactly those bytes out as its result;
/// what came after stays in the receive buffer. A receive buffer that fills
/// up without the delimiter fails with net::Error. `owner` as for
/// ReadOperation.
template <class S>
class ReadUntilOperation : public StreamOperation<S> {
 public:
  ReadUntilOperation(S& stream, boost::asio::streambuf& receive_buffer,
                     const std::string& delimiter, const vimo::Printable& owner)
      : StreamOperation<S>(stream),
        owner_(&owner),
        receive_buffer_(&receive_buffer),
        delimiter_(delimiter) {}

  /// Caller owns the result.
  vimo::Buffer take_result() { return std::move(result_); }
  void print(std::ostream& out) const override { out << "read until on " << *owner_; }

 protected:
  void _start() override {
    boost::asio::async_read_until(
        this->stream(), *receive_buffer_, delimiter_,
        this->guarded([this](const boost::system::error_code& error, std::size_t n) {
          on_read_until(error, n);
        }));
  }

  void record_error(const boost::system::error_code& error) override {
    if (error == boost::asio::error::not_found)
      this->template _raise<net::Error>(vimo::format_string(
          "too large: no delimiter within %s received bytes", receive_buffer_->size()));
    else
      StreamOperation<S>::record_error(error);
  }

 private:
  void on_read_until(const boost::system::error_code& error, std::size_t n) {
    if (!this->aborted() && !error) {
      result_.size(static_cast<vimo::Buffer::Size>(n));
      std::istream in(receive_buffer_);
      in.read(reinterpret_cast<char*>(result_.data()), static_cast<std::streamsize>(n));
      VIMO_ASSERT(in.good());
      VIMO_ASSERT_MSG(static_cast<std::size_t>(in.gcount()) == n,
                      "read %s bytes of the %s up to the delimiter", in.gcount(), n);
    }
    this->on_complete(error);
  }

  const vimo::Printable* owner_;
  boost::asio::streambuf* receive_buffer_;
  std::string delimiter_;
  vimo::Buffer result_;
};

}  // namespace sched
