"""Code generated for the Petstore API. DO NOT EDIT."""
import random
import time
from typing import List


class BackoffStrategy:
    initial_interval: int
    max_interval: int
    exponent: float
    max_elapsed_time: int

    def __init__(self, initial_interval: int, max_interval: int, exponent: float, max_elapsed_time: int):
        self.initial_interval = initial_interval
        self.max_interval = max_interval
        self.exponent = exponent
        self.max_elapsed_time = max_elapsed_time


class RetryConfig:
    strategy: str
    backoff: BackoffStrategy
    retry_connection_errors: bool

    def __init__(self, strategy: str, backoff: BackoffStrategy, retry_connection_errors: bool):
        self.strategy = strategy
        self.backoff = backoff
        self.retry_connection_errors = retry_connection_errors


def retry_with_backoff(func, initial_interval=500, max_interval=60000, exponent=1.5, max_elapsed_time=3600000):
    start = round(time.time()*1000)
    retries = 0
    while True:
        try:
            return func()
        except PermanentError as exception:
            raise exception.inner
        except Exception as exception:  # pylint: disable=broad-exception-caught
            now = round(time.time()*1000)
            if now - start > max_elapsed_time:
                if isinstance(exception, TemporaryError):
                    return exception.response
                raise
            sleep = ((initial_interval/1000) * exponent**retries + random.uniform(0, 1))
            sleep = min(sleep, max_interval / 1000)
            time.sleep(sleep)
            retries += 1


class PermanentError(Exception):
    def __init__(self, inner: Exception):
        super().__init__(inner)
        self.inner = inner


class TemporaryError(Exception):
    pass


STATUS_CODES: List[str] = [ '429', '500', '502',
  '503', '504' ]
