

# frozen_string_literal: true   

require 'json'
module Shop
      # A model with its fields.
  class Pet < Runtime::Model
field :id, 'id', Integer, required: true
  field :name, 'name', String,   
        required: false

      def initialize(id:, name: UNSET)
  @id = id
        @name = name
      end

    def to_h = { 'id' => @id, 'name' => @name }

      def self.decode(value)
   raise ArgumentError, "expected a hash, got #{value.class}" unless value.is_a?(Hash)
new(id: value.fetch('id'), name: value.fetch('name') { UNSET })
   rescue KeyError => e
       raise DecodeError.new("missing #{e.key}: #{value.inspect}")
    end
  end


  module Status
     AVAILABLE = 'available'
    PENDING = 'pending'.freeze
       ALL = [AVAILABLE,
              PENDING].freeze
  end

  class Client
    def list(limit: nil, tags: [], **options)
       query = []
     query << "limit=#{limit}" unless limit.nil?
       tags.each_with_index do |t, i|
  query << "tags[#{i}]=#{Params.escape(t)}"
      end
      path = '/pets' +
        (query.empty? ? '' : '?' + query.join('&'))
      response = case options[:format]
                 when :json then get(path, 'Accept' => 'application/json')
        when :text
 get(path, 'Accept' => 'text/plain')
                 else
          raise ArgumentError, %(unknown format: #{options[:format]})
                 end
      Enumerator.new do |y|
     page = response
        while page
      y << page
 page = page.next_url ? get(page.next_url, {}) : nil
        end
      end
    end

  def describe
        <<~TEXT
          Pets: #{@pets.map { |p| p[:name] }.join(', ')}
            indented    
        TEXT
  end

       def matches?(name) = name =~ %r{\A[a-z]+/\d+\z} && !name.end_with?('/')
  end
end
