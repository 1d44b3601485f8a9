"""The runtime of the SDK: requests, encodings, retries, security, models' converters."""
