#pragma once
// SRDownloader: fetches named files from the relay server over the control
// connection's download sub-channel. Several downloads run at once, each
// named by its file name (a plugin's download ticket). Every message on the
// sub-channel is one packet; the client sends "download" and "cancel", the
// server answers with "pkt" (data), "error" and "complete". The downloader
// counts the bytes of each download against the size the caller expected and
// reports everything to an SRDownloaderSink.
//
// State is guarded by the library lock. Sink calls for received messages come
// from the sub-channel's delivery thread; sink calls made by `download` and
// `cancel` come from their caller's thread. Both hold the library lock.

#include <cstdint>
#include <map>
#include <string>

#include "core/object.h"
#include "rpt/transport.h"

// What the application is told about its downloads.
class SRDownloaderSink {
public:
    virtual ~SRDownloaderSink() = default;
    // The next bytes of `file_name`.
    virtual void data(const std::string& file_name, const std::string& bytes) = 0;
    // `file_name` failed; no further calls follow for it.
    virtual void error(const std::string& file_name, const std::string& text) = 0;
    // `file_name` was cancelled by the application.
    virtual void cancelled(const std::string& file_name) = 0;
    // `file_name` arrived whole, with exactly the expected number of bytes.
    virtual void complete(const std::string& file_name) = 0;
};

class SRDownloader : public rptTransportSink {
public:
    // The error reported when a download receives more or fewer bytes than expected.
    static constexpr const char* incorrect_size_text = "Incorrect file size";
    // The error reported for every running download when the sub-channel breaks.
    static constexpr const char* connection_broken_text = "Connection broken";

    // `transport`: the download sub-channel; the caller makes this object its
    // sink. `sink`: where results go.
    SRDownloader(mirn::object<rptTransport> transport, mirn::object<SRDownloaderSink> sink);
    ~SRDownloader() override = default;

    // Starts downloading `file_name`, expecting exactly `expected_size` bytes.
    // A running download of the same name is cancelled first. Errors of the
    // sub-channel's send are thrown to the caller; the download is then not
    // recorded.
    void download(const std::string& file_name, std::uint64_t expected_size);
    // Stops `file_name`: a running download is forgotten and reported as
    // cancelled; the server is told to stop in every case.
    void cancel(const std::string& file_name);
    // How many downloads are running.
    std::size_t running() const;

    // One message from the server. A message that is not a well-formed packet
    // is logged and its packet error thrown, which breaks the connection.
    void received(const std::string& message) override;
    // Ends every running download with the error "Connection broken".
    void broken() override;
    void ready() override {}

private:
    void on_data(const std::string& file_name, const std::string& bytes);
    void on_error(const std::string& file_name, const std::string& text);
    void on_complete(const std::string& file_name);

    // Forgets `file_name` and reports `text` as its error.
    void fail(const std::string& file_name, const std::string& text);
    // Sends a "cancel" message; on the receive path, where a failure must not
    // escape, a failed send is logged and dropped.
    void send_cancel(const std::string& file_name);
    void send_cancel_quietly(const std::string& file_name);

    mirn::object<rptTransport> transport_;
    mirn::object<SRDownloaderSink> sink_;
    // File name -> bytes still expected, for every running download.
    std::map<std::string, std::uint64_t> remaining_;
};
