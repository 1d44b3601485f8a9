package utils

import (
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"net/http"
	"net/url"
	"sort"
	"strings"
	"sync"
	"time"
)

// SecurityInput is one credential of a security requirement. Kind is "apiKey", "http:basic",
// "http:bearer", "oauth2" (a token) or "oauth2:client_credentials".
type SecurityInput struct {
	Kind string
	// In and Name place an API key: "header", "query" or "cookie".
	In   string
	Name string
	// Value is the API key or token; nil: not given.
	Value *string
	// Username and Password of HTTP basic; both nil: not given.
	Username *string
	Password *string
	// The client-credentials grant; ClientID nil: not given.
	ClientID     *string
	ClientSecret *string
	TokenURL     string
	Scopes       []string
}

func (s SecurityInput) given() bool {
	switch s.Kind {
	case "http:basic":
		return s.Username != nil || s.Password != nil
	case "oauth2:client_credentials":
		return s.ClientID != nil && *s.ClientID != "" && s.TokenURL != ""
	}
	return s.Value != nil && *s.Value != ""
}

func text(p *string) string {
	if p == nil {
		return ""
	}
	return *p
}

func bearer(token string) string {
	if strings.HasPrefix(strings.ToLower(token), "bearer ") {
		return token
	}
	return "Bearer " + token
}

// ApplySecurity adds the credentials of the first alternative whose inputs are all given to
// the request; with none given the request goes without credentials. Client-credentials
// tokens come from the cache, or from the token endpoint through the client.
func ApplySecurity(ctx context.Context, req *http.Request, alternatives [][]SecurityInput, tokens *TokenCache, client HTTPClient) error {
	for _, alternative := range alternatives {
		all := true
		for _, in := range alternative {
			if !in.given() {
				all = false
				break
			}
		}
		if !all {
			continue
		}
		for _, in := range alternative {
			switch in.Kind {
			case "apiKey":
				switch in.In {
				case "query":
					q := req.URL.Query()
					q.Set(in.Name, text(in.Value))
					req.URL.RawQuery = q.Encode()
				case "cookie":
					req.AddCookie(&http.Cookie{Name: in.Name, Value: text(in.Value)})
				default:
					req.Header.Set(in.Name, text(in.Value))
				}
			case "http:basic":
				req.SetBasicAuth(text(in.Username), text(in.Password))
			case "oauth2:client_credentials":
				token, err := tokens.Token(ctx, client, in)
				if err != nil {
					return err
				}
				req.Header.Set("Authorization", bearer(token))
			default:
				req.Header.Set("Authorization", bearer(text(in.Value)))
			}
		}
		return nil
	}
	return nil
}

type cachedToken struct {
	token     string
	expiresAt time.Time // zero: does not expire
}

// TokenCache keeps client-credentials tokens, one per token URL, client and scopes; each SDK
// has its own. Concurrent calls for a missing token wait for one fetch.
type TokenCache struct {
	mu     sync.Mutex
	tokens map[string]cachedToken
	now    func() time.Time
}

// NewTokenCache makes an empty cache.
func NewTokenCache() *TokenCache {
	return &TokenCache{tokens: map[string]cachedToken{}, now: time.Now}
}

func cacheKey(in SecurityInput) string {
	scopes := append([]string(nil), in.Scopes...)
	sort.Strings(scopes)
	key, _ := json.Marshal([]any{in.TokenURL, text(in.ClientID), scopes})
	return string(key)
}

// Token is a valid access token for the grant: the cached one unless it expires within a
// minute, else a new one from the token endpoint.
func (c *TokenCache) Token(ctx context.Context, client HTTPClient, in SecurityInput) (string, error) {
	c.mu.Lock()
	defer c.mu.Unlock()
	key := cacheKey(in)
	if t, ok := c.tokens[key]; ok && (t.expiresAt.IsZero() || t.expiresAt.Add(-time.Minute).After(c.now())) {
		return t.token, nil
	}
	t, err := fetchToken(ctx, client, in, c.now())
	if err != nil {
		return "", err
	}
	c.tokens[key] = t
	return t.token, nil
}

// Invalidate forgets the token of the grant (after the server refused it).
func (c *TokenCache) Invalidate(in SecurityInput) {
	c.mu.Lock()
	defer c.mu.Unlock()
	delete(c.tokens, cacheKey(in))
}

func fetchToken(ctx context.Context, client HTTPClient, in SecurityInput, now time.Time) (cachedToken, error) {
	if client == nil {
		return cachedToken{}, ErrNoClient
	}
	form := url.Values{}
	form.Set("grant_type", "client_credentials")
	form.Set("client_id", text(in.ClientID))
	form.Set("client_secret", text(in.ClientSecret))
	if len(in.Scopes) > 0 {
		form.Set("scope", strings.Join(in.Scopes, " "))
	}
	req, err := http.NewRequestWithContext(ctx, http.MethodPost, in.TokenURL, strings.NewReader(form.Encode()))
	if err != nil {
		return cachedToken{}, fmt.Errorf("oauth2 token request: %w", err)
	}
	req.Header.Set("Content-Type", "application/x-www-form-urlencoded")
	req.Header.Set("Accept", "application/json")
	res, err := client.Do(req)
	if err != nil {
		return cachedToken{}, fmt.Errorf("oauth2 token request: %w", err)
	}
	defer res.Body.Close()
	data, err := io.ReadAll(io.LimitReader(res.Body, 1<<20))
	if err != nil {
		return cachedToken{}, fmt.Errorf("oauth2 token response: %w", err)
	}
	if res.StatusCode < 200 || res.StatusCode > 299 {
		return cachedToken{}, fmt.Errorf("oauth2 token request: status %d", res.StatusCode)
	}
	var body struct {
		AccessToken string   `json:"access_token"`
		TokenType   string   `json:"token_type"`
		ExpiresIn   *float64 `json:"expires_in"`
	}
	if err := json.Unmarshal(data, &body); err != nil {
		return cachedToken{}, fmt.Errorf("oauth2 token response: %w", err)
	}
	if body.AccessToken == "" {
		return cachedToken{}, errors.New("oauth2 token response: no access_token")
	}
	if body.TokenType != "" && !strings.EqualFold(body.TokenType, "bearer") {
		return cachedToken{}, fmt.Errorf("oauth2 token response: unsupported token type %q", body.TokenType)
	}
	t := cachedToken{token: body.AccessToken}
	if body.ExpiresIn != nil && *body.ExpiresIn > 0 {
		t.expiresAt = now.Add(time.Duration(*body.ExpiresIn * float64(time.Second)))
	}
	return t, nil
}
