# frozen_string_literal: true

# Call harness of `make sdk-check TARGET=ruby`: drives one generated gem through the calls of a
# plan against the scripted fake server at FAKE_URL (support/testing/scripted_server.h), and
# checks what the server saw and what the SDK gave.
#
#     FAKE_URL=... ruby harness.rb <gem folder> <plan.json>
#
# Plans are the Python check's (bench/sdk_check/python/plans), else the TypeScript check's:
#   "args"     the method's keyword arguments as one object (the first element when it is a list),
#              matched to the keywords with case and separators ignored; each value is decoded
#              with the argument's type from the operation's description (models from their JSON
#              names), {"$date": text} to a DateTime, {"$bytes": text} to a String, {"$file":
#              [name, text]} to the file model of a multipart field, {"$url": path} to that path on
#              the fake server. A method whose request is its body alone takes the object as it.
#   "options"  SDK keywords (serverURL and the other camel-case names matched the same way).
#   "expect"   "requests", "result", "dates", "error" ({"status", "typed"}), "pages", "refused".
# Prints "call <name>: ok", "call <name>: FAIL <reason>" or "call <name>: absent" per call, then
# "calls=C calls_ok=K"; exits 0 whether or not calls failed (the driver counts them).
#
# With MOCK_URL (instead of FAKE_URL) the calls go to the generated mock server of the same
# document: each call the plan expects a success of is made with its arguments and passes when the
# SDK returns (it decoded the 2xx answer into its declared type); the other calls are skipped ("call
# <name>: skipped") and not counted. A request sent without credentials gets a bearer token.

require 'json'
require 'net/http'
require 'uri'
require 'date'

def squash(text)
  text.to_s.downcase.gsub(/[^a-z0-9]/, '')
end

def control(base, path, body = nil)
  uri = URI.parse(base + path)
  response = if body.nil?
               Net::HTTP.get_response(uri)
             else
               Net::HTTP.post(uri, JSON.generate(body), 'Content-Type' => 'application/json')
             end
  JSON.parse(response.body)
end

gem_dir, plan_path = ARGV
MOCK = ENV.fetch('MOCK_URL', nil)
base = MOCK || ENV.fetch('FAKE_URL', nil)
BASE = base.to_s
if gem_dir.nil? || plan_path.nil? || base.nil?
  warn 'usage: FAKE_URL=... ruby harness.rb <gem folder> <plan.json> (or MOCK_URL=...)'
  exit 2
end
$LOAD_PATH.unshift(File.join(gem_dir, 'lib'))
require 'openapi'
RT = Openapi::Runtime
SDK_CLASS = Openapi.constants.map { |c| Openapi.const_get(c) }.find { |c| c.is_a?(Class) && c < RT::BaseSDK && c.const_defined?(:SERVERS, false) }

# The public methods of an SDK object and its groups, breadth first, with their objects.
def members(sdk)
  out = []
  level = [sdk]
  5.times do
    following = []
    level.each do |o|
      o.public_methods(false).each do |name|
        m = o.method(name)
        if m.arity.zero? && o.instance_variable_get("@#{name}").is_a?(RT::BaseSDK)
          following << o.public_send(name)
        else
          out << m
        end
      end
    end
    level = following
  end
  out
end

def find_method(sdk, operation, suffix = '')
  Array(operation).each do |candidate|
    want = squash(candidate) + suffix
    hit = members(sdk).find { |m| squash(m.name) == want }
    return hit if hit
  end
  nil
end

# The operation description a method hands to the runtime (the constant named in its body).
def description_of(method)
  file, line = method.source_location
  text = File.readlines(file)[line - 1, 3].join
  name = text[/OPERATION_\d+/]
  method.owner.const_get(name)
end

def as_json(value, base)
  case value
  when Hash
    if value.size == 1
      key, inner = value.first
      return base + inner if key == '$url'
      return inner if key == '$date'
    end
    value.transform_values { |v| as_json(v, base) }
  when Array then value.map { |v| as_json(v, base) }
  else value
  end
end

# A plan value as a value of the type descriptor `type`.
def convert(type, value, base)
  if value.is_a?(Hash) && value.size == 1
    key, inner = value.first
    return base + inner if key == '$url'
    return inner if key == '$bytes'
    return DateTime.iso8601(inner) if key == '$date'
    if key == '$file'
      model = type[0] == :model ? RT.constant(type[1]) : nil
      return [inner[0], inner[1]] unless model

      values = {}
      model.fields.each do |f|
        values[f.name] = inner[0] if f.key == 'fileName'
        values[f.name] = inner[1] if f.key == 'content'
      end
      return model.new(**values)
    end
  end
  return nil if value.nil?

  case type[0]
  when :nullable then convert(type[1], value, base)
  when :array then value.map { |v| convert(type[1], v, base) }
  when :map then value.transform_values { |v| convert(type[1], v, base) }
  when :bytes then value.to_s
  when :io then StringIO.new(value.to_s)
  when :model
    model = RT.constant(type[1])
    return value unless value.is_a?(Hash)

    values = {}
    model.fields.each do |f|
      key = value.keys.find { |k| k == f.key } || value.keys.find { |k| squash(k) == squash(f.key) }
      values[f.name] = convert(f.type, value[key], base) if key
    end
    model.new(**values)
  when :any then as_json(value, base)
  else RT::Codec.decode(type, as_json(value, base), '$')
  end
end

def keyword_args(method, args, base)
  given = args.is_a?(Array) ? (args.first || {}) : (args || {})
  op = description_of(method)
  takes = method.parameters.map { |_, n| n } - %i[security options]
  if takes == [:request] && !(given.is_a?(Hash) && given.key?('request')) && op[:body]
    return { request: convert(op[:body][:type], given, base) }
  end

  types = op[:params].to_h { |p| [p[:arg], p[:type]] }
  types[op[:body][:arg]] = op[:body][:type] if op[:body]
  out = {}
  given.each do |key, value|
    if squash(key) == 'security' && method.parameters.any? { |_, n| n == :security }
      out[:security] = security_value(value, op[:security])
      next
    end
    name = takes.find { |n| squash(n) == squash(key) } || takes.find { |n| squash(n) == "#{squash(key)}param" }
    raise ArgumentError, "the method takes no argument #{key} (it takes #{takes.join(', ')})" unless name

    out[name] = convert(types.fetch(name, [:any]), value, base)
  end
  out
end

# Security given by wire names, keyed by the names the SDK's schemes read.
def security_value(value, schemes = SDK_CLASS::SECURITY)
  return BASE + value['$url'] if value.is_a?(Hash) && value.size == 1 && value.key?('$url')
  return value unless value.is_a?(Hash)

  names = schemes.flatten.flat_map { |s| s[:at] + [s[:username], s[:password], s[:client_id], s[:client_secret], s[:token_url]] }.compact.uniq
  value.to_h do |k, v|
    name = names.find { |n| squash(n) == squash(k) } || k.to_sym
    [name, security_value(v, schemes)]
  end
end

def sdk_keywords(options)
  params = SDK_CLASS.instance_method(:initialize).parameters.map { |_, n| n }
  out = {}
  options.each do |key, value|
    name = params.find { |n| squash(n) == squash(key) }
    next unless name

    value = security_value(value) if name == :security
    value = value.transform_keys(&:to_s) if value.is_a?(Hash) && name != :security
    out[name] = value
  end
  out
end

def plain(value, depth = 0)
  return value if depth > 10

  case value
  when RT::Model then value.to_json_value
  when DateTime, Time then value.to_datetime.iso8601
  when Date then value.iso8601
  when Array then value.map { |v| plain(v, depth + 1) }
  when Hash then value.transform_values { |v| plain(v, depth + 1) }
  when StringIO then value.string
  else value
  end
end

def subset?(want, have)
  case want
  when Hash then have.is_a?(Hash) && want.all? { |k, w| have.key?(k) && subset?(w, have[k]) }
  when Array then have.is_a?(Array) && have.size >= want.size && want.zip(have).all? { |w, h| subset?(w, h) }
  else want == have || (have.is_a?(Numeric) && have.to_s == want.to_s)
  end
end

def holds_somewhere?(want, have, depth = 0)
  return true if subset?(want, have)
  return false if depth > 3

  values = have.is_a?(Hash) ? have.values : have.is_a?(Array) ? have : []
  values.any? { |v| holds_somewhere?(want, v, depth + 1) }
end

def find_key(have, key, depth = 0)
  return nil if depth > 5

  values = case have
           when Hash
             return have[key] if have.key?(key)

             have.values
           when Array then have
           when RT::Model
             f = have.class.fields.find { |x| squash(x.name) == squash(key) || x.key == key }
             return have.public_send(f.name) if f

             have.class.fields.map { |x| have.public_send(x.name) }
           else return nil
           end
  values.each do |v|
    found = find_key(v, key, depth + 1)
    return found unless found.nil? || RT.unset?(found)
  end
  nil
end

def check_request(want, got, index)
  where = "request #{index + 1}"
  return "#{where}: not sent" if got.nil?

  url = URI.parse("http://fake#{got['target']}")
  query = URI.decode_www_form(url.query.to_s).group_by(&:first).transform_values { |v| v.map(&:last) }
  return "#{where}: method #{got['method']}, want #{want['method']}" if want['method'] && want['method'].upcase != got['method']
  if want['path'] && want['path'] != URI.decode_www_form_component(url.path.gsub('+', '%2B')) && want['path'] != url.path
    return "#{where}: path #{url.path}, want #{want['path']}"
  end

  (want['query'] || {}).each do |name, value|
    have = query.fetch(name, [])
    expected = value.is_a?(Array) ? value.map(&:to_s) : value.nil? ? [] : [value.to_s]
    return "#{where}: query #{name}=#{have}, want #{expected} (#{got['target']})" if have != expected
  end
  return "#{where}: query ?#{url.query}, want ?#{want['rawQuery']}" if want.key?('rawQuery') && url.query.to_s != want['rawQuery']

  headers = got['headers'] || {}
  (want['headers'] || {}).each do |name, value|
    have = headers[name] || headers.find { |k, _| k.casecmp?(name) }&.last
    bad = if value.nil? then !have.nil?
          elsif value.is_a?(String) && value.start_with?('~') then !Regexp.new(value[1..]).match?(have.to_s)
          else have != value
          end
    return "#{where}: header #{name}=#{have.inspect}, want #{value.inspect}" if bad
  end
  if want.key?('json')
    parsed = begin
      JSON.parse(got['body'].to_s)
    rescue JSON::ParserError
      return "#{where}: body is not JSON: #{got['body'].to_s[0, 200]}"
    end
    return "#{where}: body #{got['body'].to_s[0, 300]}, want #{JSON.generate(want['json'])}" unless subset?(want['json'], parsed)
  end
  raw = got['body'].to_s + (got['parts'] || []).map { |p| "#{p['name']} #{p['fileName']} #{p['content']}" }.join("\n")
  (want['bodyIncludes'] || []).each { |text| return "#{where}: body lacks #{text.inspect}" unless raw.include?(text) }
  nil
end

DEAD_URL = 'http://127.0.0.1:9'

def run_call(call, plan, base)
  expect = call['expect'] || {}
  if expect.key?('refused')
    sdk = SDK_CLASS.new(server_url: base)
    found = find_method(sdk, call['operation']) || find_method(sdk, call['operation'], 'pages')
    return found ? 'the SDK has a method for the operation the plan expects refused' : 'absent'
  end
  options = { 'serverURL' => base + plan.fetch('basePath', '') }.merge(plan['options'] || {}).merge(call['options'] || {})
  if call['server'] == 'dead'
    options['serverURL'] = DEAD_URL
    sdk = SDK_CLASS.new(**sdk_keywords(options))
    method = find_method(sdk, call['operation'])
    return "no method for operation #{call['operation']}" unless method

    limit = expect.fetch('failsWithinMs', 5000)
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    begin
      method.call(**keyword_args(method, call['args'] || {}, base))
    rescue StandardError => e
      ms = (Process.clock_gettime(Process::CLOCK_MONOTONIC) - started) * 1000
      return "an SDKError of status #{e.status_code} from a dead server" if e.is_a?(RT::SDKError) && e.status_code

      return ms > limit ? "failed after #{ms.round} ms, want within #{limit} ms" : nil
    end
    return 'no error from a dead server'
  end
  control(base, '/__reset', {})
  control(base, '/__script', call['replies'] || [])
  sdk = SDK_CLASS.new(**sdk_keywords(options))
  method = expect.key?('pages') ? find_method(sdk, call['operation'], 'pages') : nil
  method ||= find_method(sdk, call['operation'])
  return "no method for operation #{call['operation']}" unless method

  result = nil
  error = nil
  begin
    result = method.call(**keyword_args(method, call['args'] || {}, base))
    if expect.key?('pages')
      pages = 0
      result.each do
        pages += 1
        break if pages > expect['pages'] + 5
      end
      return "#{pages} pages, want #{expect['pages']}" if pages != expect['pages']
    end
  rescue StandardError => e
    error = e
  end
  requests = control(base, '/__requests')
  if expect.key?('error')
    return "no error, want status #{expect['error']['status']}" if error.nil?
    return "error #{error.class}: #{error.message}, want an SDKError" unless error.is_a?(RT::SDKError)
    return "error status #{error.status_code}, want #{expect['error']['status']}" if error.status_code != expect['error']['status']
    return 'a plain SDKError, want a typed error' if expect['error']['typed'] && error.instance_of?(RT::SDKError)
  elsif error
    return "raised #{error.class}: #{error.message} #{error.backtrace&.first(2)&.join(' ')}"
  end
  wanted = expect['requests']
  if wanted && requests.size != wanted.size
    return "#{requests.size} requests, want #{wanted.size}: " + requests.map { |r| "#{r['method']} #{r['target']}" }.join(', ')
  end

  (wanted || []).each_with_index do |want, i|
    problem = check_request(want, requests[i], i)
    return problem if problem
  end
  if expect.key?('result')
    value = result
    value = JSON.parse(value.string) if value.is_a?(StringIO)
    return "result #{JSON.generate(plain(value))[0, 300]} lacks #{JSON.generate(expect['result'])}" unless holds_somewhere?(expect['result'], plain(value))
  end
  (expect['dates'] || []).each do |key|
    v = find_key(result, key)
    return "result #{key} is #{v.class}, want a date-time" unless v.is_a?(Date)
  end
  nil
end

# A call against the mock server: made when the plan expects it to succeed; passes when the SDK
# returns (it decoded the 2xx answer into its declared type).
def run_mock_call(call, plan, base)
  expect = call['expect'] || {}
  replies = call['replies'] || []
  return 'skipped' if expect.key?('refused') || expect.key?('error') || call['server'] == 'dead' ||
                      expect['cancelled'] || call['cancelAfterMs']
  return 'skipped' if !replies.empty? && !(200..299).cover?(replies[0].fetch('status', 200).to_i)

  options = (plan['options'] || {}).merge(call['options'] || {}).merge('serverURL' => base + plan.fetch('basePath', ''))
  sdk = SDK_CLASS.new(**sdk_keywords(options))
  method = find_method(sdk, call['operation'])
  return "no method for operation #{call['operation']}" unless method

  begin
    result = method.call(**keyword_args(method, call['args'] || {}, base))
    result.read if result.respond_to?(:read)
  rescue StandardError => e
    return "raised #{e.class}: #{e.message}"
  end
  nil
end

# Requests sent without credentials get a bearer token (the mock mode).
module MockCredentials
  def request(req, *args, &block)
    req['Authorization'] = 'Bearer mock-token' unless req['Authorization']
    super
  end
end
Net::HTTP.prepend(MockCredentials) if MOCK

plan = JSON.parse(File.read(plan_path))
ok = 0
counted = 0
calls = plan['calls'] || []
calls.each do |call|
  problem = begin
    if SDK_CLASS.nil?
      'the gem has no SDK class'
    else
      MOCK ? run_mock_call(call, plan, base) : run_call(call, plan, base)
    end
  rescue StandardError, ScriptError => e
    "harness: #{e.class}: #{e.message} #{e.backtrace&.first(2)&.join(' ')}"
  end
  counted += 1 unless problem == 'skipped'
  if problem == 'skipped'
    puts "call #{call['name']}: skipped"
  elsif problem == 'absent'
    puts "call #{call['name']}: absent"
  elsif problem
    puts "call #{call['name']}: FAIL #{problem}"
  else
    ok += 1
    puts "call #{call['name']}: ok"
  end
end
puts "calls=#{counted} calls_ok=#{ok}"
