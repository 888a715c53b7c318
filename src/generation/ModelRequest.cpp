#include "generation/ModelRequest.h"

ModelRequest::ModelRequest(QNetworkRequest urlRequest_, QByteArray body_, WireFormat format_)
    : urlRequest(std::move(urlRequest_)), body(std::move(body_)), format(format_)
{
}
