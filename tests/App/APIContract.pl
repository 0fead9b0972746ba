#!/usr/bin/perl
# Holds the running program to the API description it serves. Usage: APIContract.pl http://127.0.0.1:PORT
#
# - The served document is valid OpenAPI 3 (JSON::Validator) and every object it describes is
#   closed (additionalProperties), so a field the program adds without describing it fails here.
# - Every documented operation is called with its documented example body (fixtures supply the
#   ids): it succeeds, its status is documented and its body is what that status's schema says.
# - What a GET of a record gives, its PUT takes back: the update schema accepts it and the
#   program answers 200 (read-only fields are accepted and ignored).
# - Every property a record schema lists is carried by some answer in the run, unless it is
#   listed below with the reason no answer here carries it: a schema promising a field that the
#   record never has fails here.
# - Unknown ids and unreadable bodies get documented statuses and bodies too.
# - No undocumented method on a documented path, and no undocumented path one segment below a
#   documented one, answers anything but 404 or 405: a route added without description fails.
use strict;
use warnings;
use IO::Socket::INET;
use JSON::Validator::Schema::OpenAPIv3;
use Mojo::JSON qw(decode_json encode_json);
use Mojo::UserAgent;
use POSIX ();
use Time::HiRes ();
use YAML::XS ();

my $base = shift or die "usage: $0 http://127.0.0.1:PORT\n";
my $ua = Mojo::UserAgent->new(request_timeout => 60, inactivity_timeout => 60, max_redirects => 0);
my @failures;
my $checks = 0;
sub failure { push @failures, join('', @_) }

# --- the document -------------------------------------------------------------------------

my $served = $ua->get("$base/api/v1/openapi.yaml")->result;
die "GET /api/v1/openapi.yaml answered " . $served->code . "\n" unless $served->code == 200;
local $YAML::XS::Boolean = 'JSON::PP';
my $doc = YAML::XS::Load($served->body);
my $schema = JSON::Validator::Schema::OpenAPIv3->new($doc);
failure("the document is not valid OpenAPI 3: $_") for @{$schema->errors};
die join("\n", @failures) . "\n" if @failures;
$schema->coerce({});    # values as sent: "1" is no integer

sub walk {
  my ($node, $where, $visit) = @_;
  if (ref $node eq 'HASH') {
    $visit->($node, $where);
    walk($node->{$_}, "$where/$_", $visit) for sort keys %$node;
  } elsif (ref $node eq 'ARRAY') {
    walk($node->[$_], "$where/$_", $visit) for 0 .. $#$node;
  }
}
walk($doc, '', sub {
  my ($node, $where) = @_;
  return unless ($node->{type} // '') eq 'object' && !exists $node->{additionalProperties};
  failure("$where: an object without additionalProperties lets undescribed fields through");
});

my @methods = qw(get put post delete patch);
my %templates;    # path template => its path item
for my $path (keys %{$doc->{paths}}) { $templates{$path} = $doc->{paths}{$path} }

sub baseOf {
  my ($path) = @_;
  my $servers = $templates{$path}{servers} // $doc->{servers};
  my $prefix = $servers->[0]{url} // '';
  $prefix =~ s{/$}{};
  return $prefix;
}

sub resolved {
  my ($node) = @_;
  while (ref $node eq 'HASH' && $node->{'$ref'}) {
    (my $pointer = $node->{'$ref'}) =~ s{^#}{};
    $node = $schema->get($pointer);
  }
  return $node;
}

# Whether a template describes `method` on a concrete path below `prefix` (a literal segment
# of one template may be the id of another: PUT /channels/selected changes the channel "selected").
sub described {
  my ($method, $prefix, $concrete) = @_;
  my @have = grep { length } split m{/}, $concrete;
  TEMPLATE: for my $path (keys %templates) {
    next unless $templates{$path}{$method} && baseOf($path) eq $prefix;
    my @want = grep { length } split m{/}, $path;
    next unless @want == @have;
    for my $i (0 .. $#want) { next TEMPLATE unless $want[$i] =~ /^\{/ || $want[$i] eq $have[$i] }
    return 1;
  }
  return 0;
}

# --- calling the program ------------------------------------------------------------------

sub send_request {
  my ($method, $url, $body, $type) = @_;
  my %headers;
  $headers{'Content-Type'} = $type // 'application/json' if defined $body;
  my $tx = $ua->build_tx(uc $method, "$base$url", \%headers, defined $body ? $body : ());
  my $sent = Time::HiRes::time();
  $tx = $ua->start($tx);
  # A request the program never answered names itself, and when it was sent, to find it in the program's log.
  my $err = $tx->error;
  die sprintf("%s %s: no answer (%s); sent at %s.%03d UTC\n", uc($method), $url, $err->{message},
    POSIX::strftime('%H:%M:%S', gmtime($sent)), ($sent - int($sent)) * 1000)
    if $err && !$err->{code};
  return $tx->res;
}

# Calls a documented operation and checks the answer against it; returns the decoded body.
sub call {
  my ($method, $path, $concrete, $body, %opt) = @_;
  my $url = baseOf($path) . $concrete;
  my $res = send_request($method, $url, $body, $opt{type});
  $checks++;
  my $status = $res->code;
  my $what = uc($method) . " $url";
  my $responses = $doc->{paths}{$path}{$method}{responses} // {};
  unless ($responses->{$status}) {
    failure("$what answered $status, which its description does not list (" . join(', ', sort keys %$responses)
        . "): " . substr($res->body, 0, 300));
    return undef;
  }
  if ($opt{success} && $status !~ /^2/) {
    failure("$what answered $status instead of succeeding: " . substr($res->body, 0, 300));
  }
  my $response = resolved($responses->{$status});
  my ($contentType) = split /;/, ($res->headers->content_type // '');
  my @documented = sort keys %{$response->{content} // {}};
  return undef unless @documented || length $res->body;
  unless (grep { $_ eq $contentType } @documented) {
    failure("$what answered $status as '$contentType', documented: @documented");
    return undef;
  }
  my $value = $res->body;
  if ($contentType eq 'application/json') {
    $value = eval { decode_json($res->body) };
    unless (defined $value) {
      failure("$what answered $status with a body that is not JSON");
      return undef;
    }
  }
  my @errors = $schema->validate_response([$method, $path, $status],
    {body => sub { {exists => 1, value => $value, content_type => $contentType} }});
  failure("$what answered $status with a body its schema refuses: $_") for @errors;
  cover($response->{content}{$contentType}{schema}, $value, undef) unless @errors;
  return $value;
}

# Properties of named schemas that answers carried: schema name => property => 1.
my (%carried, %answered);
sub cover {
  my ($node, $value, $name) = @_;
  return unless ref $node eq 'HASH';
  if (my $ref = $node->{'$ref'}) {
    (my $target = $ref) =~ s{.*/}{};
    return cover(resolved($node), $value, $target);
  }
  cover($_, $value, $name) for @{$node->{oneOf} // []}, @{$node->{anyOf} // []}, @{$node->{allOf} // []};
  if (ref $value eq 'HASH' && $node->{properties}) {
    $answered{$name} = 1 if defined $name;
    for my $key (keys %$value) {
      next unless $node->{properties}{$key};
      $carried{$name}{$key} = 1 if defined $name;
      cover($node->{properties}{$key}, $value->{$key}, undef);
    }
  } elsif (ref $value eq 'ARRAY' && $node->{items}) {
    cover($node->{items}, $_, undef) for @$value;
  }
}

sub exampleBody {
  my ($path, $method) = @_;
  my $requestBody = resolved($doc->{paths}{$path}{$method}{requestBody}) or return (undef, undef);
  my ($type) = sort keys %{$requestBody->{content}};
  my $content = $requestBody->{content}{$type};
  my $example = $content->{example} // resolved($content->{schema})->{example};
  unless (defined $example) {
    failure(uc($method) . " $path: its request body has no example");
    return (undef, $type);
  }
  return ($type eq 'application/json' ? encode_json($example) : $example, $type);
}

# The head of an event stream: its status and content type, without waiting for events.
sub streamHead {
  my ($url) = @_;
  my ($host, $port) = $base =~ m{^http://([^:/]+):(\d+)};
  my $socket = IO::Socket::INET->new(PeerAddr => $host, PeerPort => $port, Timeout => 30) or return '';
  print $socket "GET $url HTTP/1.1\r\nHost: $host\r\n\r\n";
  my $head = '';
  while ($head !~ /\r\n\r\n/) {
    my $read = sysread($socket, my $chunk, 4096);
    last unless $read;
    $head .= $chunk;
  }
  close $socket;
  return $head;
}

# --- fixtures -----------------------------------------------------------------------------

sub created {
  my ($path, $body) = @_;
  my $data = call('post', $path, $path, encode_json($body), success => 1);
  return $data ? $data->{data} : {};
}
my $active = (call('get', '/configurations/active', '/configurations/active', undef, success => 1) // {})->{data}{id};
my $channel = created('/channels', {name => 'Contract A'})->{id};
my $spareChannel = created('/channels', {name => 'Contract B'})->{id};
my $group = created('/groups', {name => 'Contract group', channelIds => [$spareChannel]})->{id};
my $keyword = created('/keywords', {text => 'contract'})->{id};
(my $channelKeywords = '/channels/{id}/keywords') =~ s/\{id\}/$channel/;
my $channelKeyword = (call('post', '/channels/{id}/keywords', $channelKeywords, encode_json({text => 'cue'}),
    success => 1) // {})->{data}{id};
my $automation = created('/automations',
  {name => 'Contract', trigger => {type => 'httpWebhook', path => 'contract'}, actions => [{type => 'scrollTranscriptToCurrent'}]})->{id};
my $configuration = created('/configurations', {name => 'Contract configuration'})->{id};
my $destination = created('/osc/destinations', {name => 'Contract desk', host => '127.0.0.1', port => 9, isEnabled => JSON::PP::false})->{id};
call('post', '/channels/{id}/send', "/channels/$channel/send", encode_json({text => 'contract entry'}), success => 1);
my $entries = call('get', '/transcript', '/transcript', undef, success => 1) // {data => []};
my ($entry) = map { $_->{id} } grep { $_->{channelId} eq $channel } @{$entries->{data}};
failure("no transcript entry after sending text") unless $entry;
my $devices = call('get', '/audio/devices', '/audio/devices', undef, success => 1) // {data => []};
my $device = @{$devices->{data}} ? $devices->{data}[0]{id} : undef;

my %idFor = (channels => $channel, items => $channel, groups => $group, keywords => $keyword,
  automations => $automation, configurations => $configuration, transcript => $entry, osc => $destination,
  audio => $device);
sub concrete {
  my ($path, $unknown) = @_;
  my @out;
  my @segments = grep { length } split m{/}, $path;
  for my $segment (@segments) {
    if ($segment !~ /^\{(.*)\}$/) { push @out, $segment; next }
    my $name = $1;
    my $value;
    if ($unknown) { $value = 'no-such-' . $name }
    elsif ($name eq 'keywordId') { $value = $channelKeyword }
    elsif ($name eq 'path') { $value = 'contract' }
    else { $value = $idFor{$segments[0]} }
    $value //= 'missing-fixture';
    push @out, $value;
  }
  return '/' . join('/', @out);
}

# Success here needs what a test machine may not have.
my %mayFail = ('post /midi/send' => 'no MIDI port', 'get /audio/devices/{id}/channels' => 'no audio device');

# --- every documented operation -----------------------------------------------------------

my @operations;
for my $path (sort keys %templates) {
  for my $method (@methods) { push @operations, [$path, $method] if $templates{$path}{$method} }
}
my @reads = grep { $_->[1] eq 'get' } @operations;
my @writes = grep { $_->[1] ne 'get' && $_->[1] ne 'delete' } @operations;
# Deepest first, so that a channel's keyword goes before the channel.
my @removals = sort { ($b->[0] =~ tr{/}{}) <=> ($a->[0] =~ tr{/}{}) || $a->[0] cmp $b->[0] }
  grep { $_->[1] eq 'delete' } @operations;

my $export;
sub callDocumented {
  my ($path, $method) = @_;
  my $key = "$method $path";
  my $url = concrete($path);
  # Activating another configuration would swap every fixture away.
  $url = "/configurations/$active/activate" if $key eq 'post /configurations/{id}/activate' && $active;
  if ($key eq 'get /transcript/stream') {
    my $head = streamHead(baseOf($path) . $url);
    $checks++;
    failure("GET $url: no event stream head: $head") unless $head =~ m{^HTTP/1\.1 200 } && $head =~ m{text/event-stream}i;
    return;
  }
  my ($body, $type) = exampleBody($path, $method);
  if ($key eq 'put /items/reorder') {
    my $items = call('get', '/items', '/items', undef, success => 1) // {data => []};
    $body = encode_json({ids => [reverse map { $_->{id} } @{$items->{data}}]});
  }
  $body = encode_json({data => $export->{data}}) if $key eq 'post /configurations/import' && $export;
  my $answer = call($method, $path, $url, $body, type => $type, success => !$mayFail{$key});
  $export = $answer->{data} if $key eq 'get /configurations/{id}/export' && $answer;
}
callDocumented(@$_) for @reads, @writes;

# --- what GET gives, PUT takes back -------------------------------------------------------

for my $path (sort keys %templates) {
  next unless $templates{$path}{get} && $templates{$path}{put};
  my $url = concrete($path);
  my $read = call('get', $path, $url, undef, success => 1) or next;
  my $record = $read->{data};
  my %segments;
  @segments{map { /^\{(.*)\}$/ ? $1 : () } split m{/}, $path} = ();
  my @refused = $schema->validate_request(['put', $path], {
    body => sub { {exists => 1, value => $record, content_type => 'application/json'} },
    path => sub { {exists => exists $segments{$_[0]}, value => 'fixture'} },
    map { ($_ => sub { {exists => 0} }) } qw(query header cookie),
  });
  $checks++;
  failure("PUT " . baseOf($path) . "$url: its schema refuses what GET gave: $_") for @refused;
  call('put', $path, $url, encode_json($record), success => 1);
}

# --- failures are documented too ----------------------------------------------------------

for my $operation (@operations) {
  my ($path, $method) = @$operation;
  next if $path eq '/transcript/stream';
  call($method, $path, concrete($path, 1), scalar exampleBody($path, $method)) if $path =~ /\{/;
  my ($body, $type) = exampleBody($path, $method);
  call($method, $path, concrete($path), '{"unfinished":', type => 'application/json')
    if defined $type && $type eq 'application/json' && $method ne 'delete';
}

# --- nothing undocumented answers ---------------------------------------------------------

my %words = (x => 1);
for my $path (keys %templates) { $words{$_} = 1 for grep { length && !/^\{/ } split m{/}, $path }
# Paths whose description says that segments after them are ignored.
my %answersBelow = map { $_ => 1 } grep { $templates{$_}{'x-ignores-further-segments'} } keys %templates;
sub undocumented {
  my ($method, $prefix, $concrete) = @_;
  my $res = send_request($method, "$prefix$concrete", undef);
  $checks++;
  return if $res->code == 404 || $res->code == 405;
  failure(uc($method) . " $prefix$concrete is not described but answered " . $res->code . ': '
      . substr($res->body, 0, 200));
}
for my $path (sort keys %templates) {
  my $concrete = concrete($path);
  my $prefix = baseOf($path);
  for my $method (@methods) {
    undocumented($method, $prefix, $concrete) unless described($method, $prefix, $concrete);
  }
  next if $answersBelow{$path};
  for my $word (sort keys %words) {
    my $below = ($concrete eq '/' ? '' : $concrete) . "/$word";
    for my $method (@methods) {
      undocumented($method, $prefix, $below) unless described($method, $prefix, $below);
    }
  }
}

callDocumented(@$_) for @removals;

# --- every property a record schema lists, some answer carries -----------------------------

# Properties no answer of this run carries, with the reason.
my %absentInRun = (
  'AudioDevice.manufacturer' => 'only for a device whose maker the sound server names',
  (map { ("AutomationAction.$_" => 'only in actions of types the fixture automation does not have') }
    qw(body delay headers method target targetChannelId timeout url)),
  (map { ("AutomationTrigger.$_" => 'only in triggers of types the fixture automation does not have') }
    qw(channelId keywords triggerEarly)),
  'Channel.state' => 'only while a channel is not simply running',
  'Group.keywords' => 'only for a group with keywords of its own',
  'Group.note' => 'only when a write left members out',
  'ImportedConfiguration.note' => 'only when an import left members out',
  'OSCServerHalf.error' => 'only when a port could not be opened',
  'Status.networkBroadcastPort' => 'only while sharing on the network runs',
  'Status.oscPort' => 'only while the OSC server runs',
  'TranscriptEntry.seenDate' => 'only for an entry that was seen',
  'TranscriptEntry.translatedText' => 'only for a translated entry',
  'TranscriptEntry.triggeredAutomations' => 'only for an entry that triggered an automation',
);
for my $name (sort keys %answered) {
  my $properties = $doc->{components}{schemas}{$name}{properties} // {};
  for my $property (sort keys %$properties) {
    $checks++;
    next if $carried{$name}{$property} || $absentInRun{"$name.$property"};
    failure("$name lists '$property', which no answer carried");
  }
}

print "$_\n" for @failures;
printf "%d passed, %d failed\n", $checks - @failures, scalar @failures;
exit(@failures ? 1 : 0);
