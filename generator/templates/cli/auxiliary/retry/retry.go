// Package retry holds the retry policy of the SDK and the loop that applies it.
package retry

import (
	"context"
	"errors"
	"io"
	"math"
	"math/rand"
	"net"
	"net/http"
	"strconv"
	"strings"
	"time"
)

// BackoffStrategy is the timing of the waits between attempts, in milliseconds; a zero member
// takes its default (500, 60000, 1.5 and 3600000).
type BackoffStrategy struct {
	InitialInterval int
	MaxInterval     int
	Exponent        float64
	MaxElapsedTime  int
}

// Config is a retry policy. Strategy "backoff" retries; "none" (or empty) sends once.
type Config struct {
	Strategy              string
	Backoff               *BackoffStrategy
	RetryConnectionErrors bool
	// MaxRetries bounds the retries after the first attempt; 0: bounded by MaxElapsedTime
	// only.
	MaxRetries int
}

// None is the policy that sends every request once.
func None() *Config {
	return &Config{Strategy: "none"}
}

// Options are what Do needs besides the attempt.
type Options struct {
	Config *Config
	// StatusCodes are the statuses that cause a retry: "503", "5XX".
	StatusCodes []string
	// Random is the source of jitter in [0, 1); nil: math/rand.
	Random func() float64
	// Sleep waits; nil: a timer that the context cancels.
	Sleep func(ctx context.Context, d time.Duration) error
}

func (b *BackoffStrategy) filled() BackoffStrategy {
	out := BackoffStrategy{InitialInterval: 500, MaxInterval: 60000, Exponent: 1.5, MaxElapsedTime: 3600000}
	if b == nil {
		return out
	}
	if b.InitialInterval > 0 {
		out.InitialInterval = b.InitialInterval
	}
	if b.MaxInterval > 0 {
		out.MaxInterval = b.MaxInterval
	}
	if b.Exponent > 0 {
		out.Exponent = b.Exponent
	}
	if b.MaxElapsedTime > 0 {
		out.MaxElapsedTime = b.MaxElapsedTime
	}
	return out
}

// MatchStatus tells whether a status matches a code ("503", "5XX").
func MatchStatus(status int, code string) bool {
	s := strconv.Itoa(status)
	c := strings.ToUpper(strings.TrimSpace(code))
	if len(c) == 3 && strings.HasSuffix(c, "XX") {
		return s[:1] == c[:1]
	}
	return c == s
}

// RetryAfter is the wait a Retry-After header asks for (seconds or an HTTP date); false when
// the header is absent or unreadable.
func RetryAfter(h http.Header, now time.Time) (time.Duration, bool) {
	v := strings.TrimSpace(h.Get("Retry-After"))
	if v == "" {
		return 0, false
	}
	if secs, err := strconv.ParseFloat(v, 64); err == nil && secs >= 0 && !math.IsInf(secs, 0) {
		if secs > 1e9 {
			secs = 1e9
		}
		return time.Duration(secs * float64(time.Second)), true
	}
	if at, err := http.ParseTime(v); err == nil {
		d := at.Sub(now)
		if d < 0 {
			d = 0
		}
		return d, true
	}
	return 0, false
}

// Backoff is the wait before retry number attempt (0 for the first): InitialInterval times
// Exponent^attempt plus up to a second of jitter, never above MaxInterval.
func Backoff(attempt int, b BackoffStrategy, random func() float64) time.Duration {
	base := float64(b.InitialInterval) * math.Pow(b.Exponent, float64(attempt))
	ms := base + random()*1000
	if ms > float64(b.MaxInterval) {
		ms = float64(b.MaxInterval)
	}
	return time.Duration(ms * float64(time.Millisecond))
}

func isConnectionFailure(err error) bool {
	var netErr net.Error
	if errors.As(err, &netErr) {
		return true
	}
	var opErr *net.OpError
	return errors.As(err, &opErr) || errors.Is(err, io.ErrUnexpectedEOF) || errors.Is(err, io.EOF)
}

func sleep(ctx context.Context, d time.Duration) error {
	t := time.NewTimer(d)
	defer t.Stop()
	select {
	case <-ctx.Done():
		return ctx.Err()
	case <-t.C:
		return nil
	}
}

// Do runs attempt until it gives a response whose status is not retried and returns that
// response. A retried status or (with RetryConnectionErrors) a connection failure waits and
// tries again; the wait is the response's Retry-After (capped at MaxInterval) or the backoff.
// Once the next wait would pass MaxElapsedTime, or the context's deadline, or MaxRetries is
// reached, the last response is returned (or the last failure). A cancelled context ends the
// waits with the context's error.
func Do(ctx context.Context, o Options, attempt func() (*http.Response, error)) (*http.Response, error) {
	if o.Config == nil || o.Config.Strategy != "backoff" {
		return attempt()
	}
	b := o.Config.Backoff.filled()
	random := o.Random
	if random == nil {
		random = rand.Float64
	}
	wait := o.Sleep
	if wait == nil {
		wait = sleep
	}
	start := time.Now()
	for retries := 0; ; retries++ {
		res, err := attempt()
		if err != nil {
			if ctx.Err() != nil || !o.Config.RetryConnectionErrors || !isConnectionFailure(err) {
				return nil, err
			}
		} else {
			retried := false
			for _, c := range o.StatusCodes {
				if MatchStatus(res.StatusCode, c) {
					retried = true
					break
				}
			}
			if !retried {
				return res, nil
			}
		}
		d := Backoff(retries, b, random)
		if res != nil {
			if asked, ok := RetryAfter(res.Header, time.Now()); ok {
				d = asked
				if d > time.Duration(b.MaxInterval)*time.Millisecond {
					d = time.Duration(b.MaxInterval) * time.Millisecond
				}
			}
		}
		outOfTime := time.Since(start)+d > time.Duration(b.MaxElapsedTime)*time.Millisecond
		if deadline, ok := ctx.Deadline(); ok && time.Now().Add(d).After(deadline) {
			outOfTime = true
		}
		outOfRetries := o.Config.MaxRetries > 0 && retries >= o.Config.MaxRetries
		if outOfTime || outOfRetries {
			return res, err
		}
		if res != nil && res.Body != nil {
			_, _ = io.Copy(io.Discard, io.LimitReader(res.Body, 1<<20))
			res.Body.Close()
		}
		if err := wait(ctx, d); err != nil {
			return nil, err
		}
	}
}
